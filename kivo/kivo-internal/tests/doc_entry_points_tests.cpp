#include "kivo-internal/checkout_to_latest.h"
#include "kivo-internal/txn_with_origin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kivo {
namespace {

struct FakeDoc final : LatestCheckoutDoc {
    Frontiers latest = Frontiers(ID(1, 4));
    bool fail_checkout = false;
    bool editing = false;
    bool detached = true;
    std::vector<std::string> calls;

    Frontiers oplog_frontiers() const override { return latest; }
    std::expected<void, KivoError> apply_checkout_diff(const Frontiers& f, bool shrink, bool flag) override {
        calls.push_back("checkout " + f.ids()[0].to_string() + (shrink ? " 1" : " 0") + (flag ? " 1" : " 0"));
        if (fail_checkout) {
            return std::unexpected(KivoError(KivoError::NotFoundError{"x"}));
        }
        return {};
    }
    void emit_events() override { calls.push_back("emit"); }
    bool detached_editing() const override { return editing; }
    void new_random_peer() override { calls.push_back("peer"); }
    void set_detached(bool d) override {
        detached = d;
        calls.push_back("attach");
    }

    // What txn_with_origin needs.
    bool is_detached() const { return detached; }
    struct Transaction {
        InternalString origin;
        std::function<void()> hook;
        static Transaction new_with_origin(FakeDoc& doc, InternalString origin) {
            (void)doc;
            return Transaction{std::move(origin), [] {}};
        }
        void set_on_commit(std::function<void()> h) { hook = std::move(h); }
    };
    std::function<void()> make_commit_hook() {
        return [this] { calls.push_back("hook"); };
    }
};

TEST(CheckoutToLatest, Steps) {
    FakeDoc doc;
    ASSERT_TRUE(checkout_to_latest(doc, true));
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"checkout 4@1 0 1", "emit", "attach"}));
    EXPECT_FALSE(doc.detached);

    FakeDoc editing;
    editing.editing = true;
    ASSERT_TRUE(checkout_to_latest(editing, false));
    EXPECT_EQ(editing.calls, (std::vector<std::string>{"checkout 4@1 0 0", "emit", "peer", "attach"}));

    FakeDoc failing;
    failing.fail_checkout = true;
    EXPECT_FALSE(checkout_to_latest(failing, false));
    EXPECT_TRUE(failing.detached);
    EXPECT_EQ(failing.calls.size(), 1u);
}

TEST(TxnWithOrigin, ReadonlyDetachedRefuses) {
    FakeDoc doc;
    auto refused = txn_with_origin(doc, "abc");
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.error().to_string(),
        "Transaction error (KivoDoc is in readonly detached mode. To make it writable in detached mode, call "
        "`set_detached_editing(true)`.)");
    doc.editing = true;
    for (const char* origin : {"7bytes!", "8 bytes!"}) {
        auto txn = txn_with_origin(doc, origin);
        ASSERT_TRUE(txn);
        EXPECT_EQ(txn->origin.is_inline(), std::string(origin).size() <= 7);
        txn->hook();
    }
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"hook", "hook"}));
    doc.detached = false;
    doc.editing = false;
    EXPECT_TRUE(txn_with_origin(doc, ""));
}

} // namespace
} // namespace kivo
