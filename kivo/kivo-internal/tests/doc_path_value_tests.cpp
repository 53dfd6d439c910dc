#include "kivo-internal/doc_path_value.h"
#include "kivo-internal/kivo_doc.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

class FakeDocument final : public PathDocument {
public:
    KivoValue get_deep_value() const override { return KivoValue("deep"); }
    std::optional<ValueOrHandler> get_by_str_path(std::string_view path) const override {
        last_path = std::string(path);
        if (path == "map/title") {
            return ValueOrHandler(KivoValue("hello"));
        }
        return std::nullopt;
    }
    bool has_container(const ContainerID& id) const override { return id == known; }
    const SharedArena& arena() const override { return arena_; }
    std::shared_ptr<const void> shared_self() const override { return self; }

    KivoDoc real;
    SharedArena arena_ = real.arena();
    ContainerID known = ContainerID::new_root("map", ContainerType::Map);
    std::shared_ptr<const void> self = real.shared_inner();
    mutable std::string last_path;
};

TEST(DocPathValue, ReadsTheDocumentThroughItsThreeSteps) {
    FakeDocument doc;
    EXPECT_EQ(doc_path::clone_this(doc).to_value(), KivoValue("deep"));
    EXPECT_EQ(doc_path::get_by_key(doc, "map/title"), ValueOrHandler(KivoValue("hello")));
    EXPECT_EQ(doc.last_path, "map/title");
    EXPECT_FALSE(doc_path::get_by_key(doc, "nothing"));

    auto handler = doc_path::get_child_by_id(doc, doc.known);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->id(), doc.known);
    EXPECT_EQ(handler->container_idx(), doc.arena_.id_to_idx(doc.known));
    EXPECT_TRUE(handler->doc()->same_doc(doc.real));

    const ContainerID unknown = ContainerID::new_root("other", ContainerType::List);
    EXPECT_FALSE(doc_path::get_child_by_id(doc, unknown));
    EXPECT_FALSE(doc.arena_.id_to_idx(unknown)); // nothing registered
}

} // namespace
} // namespace kivo
