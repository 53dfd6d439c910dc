#pragma once
// The JSONPath walk (PathValue, value_path.h) over the engine document, its
// container handlers and ValueOrHandler children.
//
// A child container of an attached handler is handed out as an attached
// Handler of the same document (its kind from its id). Attached iterations
// collect the children first and call the callback without any lock held,
// so the callback may read the document again; detached iterations call it
// under the detached handle's lock. Negative indexes count from the end: a
// list gives its first element for -length, a movable list nothing.
// The tree handler is not walked: it has no children here and length 0.
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/value_path.h"

#include <memory>

namespace kivo {

// The document: its root containers, in the order the arena registered
// them, are its children; keys are "/"-separated paths.
class DocPathValue final : public PathValue {
public:
    explicit DocPathValue(KivoDoc doc) : doc_(std::move(doc)) {}

    // The document's deep value as a plain value.
    [[nodiscard]] ValueOrHandler clone_this() const override;
    [[nodiscard]] std::optional<ValueOrHandler> get_by_key(std::string_view key) const override;
    [[nodiscard]] std::optional<ValueOrHandler> get_by_index(int64_t) const override { return std::nullopt; }
    [[nodiscard]] std::optional<Handler> get_child_by_id(ContainerID id) const override;
    [[nodiscard]] size_t length_for_path() const override;
    void for_each_for_path(const std::function<bool(ValueOrHandler)>& callback) const override;

private:
    KivoDoc doc_;
};

// A child of a walk step: a plain value or a container handler. Borrows it.
class ValueOrHandlerPath final : public PathValue {
public:
    explicit ValueOrHandlerPath(const ValueOrHandler& v) : v_(v) {}

    [[nodiscard]] ValueOrHandler clone_this() const override { return v_; }
    [[nodiscard]] std::optional<ValueOrHandler> get_by_key(std::string_view key) const override;
    [[nodiscard]] std::optional<ValueOrHandler> get_by_index(int64_t index) const override;
    [[nodiscard]] std::optional<Handler> get_child_by_id(ContainerID id) const override;
    // A plain text counts its UTF-8 bytes; a text handler its code points.
    [[nodiscard]] size_t length_for_path() const override;
    void for_each_for_path(const std::function<bool(ValueOrHandler)>& callback) const override;

private:
    const ValueOrHandler& v_;
};

} // namespace kivo
