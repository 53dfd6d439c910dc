#pragma once
// Bookkeeping of one insertion of a child container (handler .cpp files
// only).
//
// Inserting a container writes the child's content into new containers,
// depth first, inside one transaction. Two things would never end:
//   - copying an attached container into itself or into one of its own
//     descendants: the source then grows with every container written.
//     Every container this insertion makes has the transaction's peer and a
//     counter from the first new container's on, so a source child with
//     such an id is one of the copies and is not copied again;
//   - a detached container holding itself (directly or deeper): its handle
//     would be entered again while it is being written. That is refused.
// The outermost AttachScope on a thread owns the bookkeeping; nested ones
// (the insertions of the children) share it.

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/value_or_handler.h"

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kivo {

class AttachScope {
public:
    AttachScope(const Transaction& txn, const ContainerID& target);
    AttachScope(const AttachScope&) = delete;
    AttachScope& operator=(const AttachScope&) = delete;
    ~AttachScope();

    [[nodiscard]] static bool active();
    [[nodiscard]] static bool made_by_this_insertion(const ContainerID& id);
    // False when the handle is already being written.
    [[nodiscard]] static bool enter(const void* handle);
    static void leave(const void* handle);

private:
    bool outermost_ = false;
    PeerID peer_ = 0;
    Counter floor_ = 0;
    std::unordered_set<const void*> open_handles_;
};

// Entered for the life of the guard; `ok` false when it was already open.
class AttachHandleGuard {
public:
    explicit AttachHandleGuard(const void* handle) : handle_(handle), ok_(AttachScope::enter(handle)) {}
    AttachHandleGuard(const AttachHandleGuard&) = delete;
    AttachHandleGuard& operator=(const AttachHandleGuard&) = delete;
    ~AttachHandleGuard() {
        if (ok_) {
            AttachScope::leave(handle_);
        }
    }
    [[nodiscard]] bool ok() const { return ok_; }

private:
    const void* handle_;
    bool ok_;
};

[[nodiscard]] KivoError contains_itself_error();

// Before an insertion records anything: refuses an attached child of
// another document than `parent`'s, and a detached child that holds itself,
// a plain Container value or a text styled with a key that `parent`'s
// document has no style for, somewhere below (checked once, by the
// outermost insertion), so that writing the child cannot fail after the
// parent's entry has been recorded.
[[nodiscard]] std::expected<void, KivoError> check_insertable(const Handler& child,
                                                              const BasicHandler& parent);
[[nodiscard]] KivoError other_document_error();

// The entries (map: with their keys) of an attached container's shallow
// value, children as handlers of the source's document, without the
// containers the running insertion made.
[[nodiscard]] std::vector<std::pair<std::optional<std::string>, ValueOrHandler>>
attached_children_to_copy(const BasicHandler& source, const KivoValue& value);

// What a container brings into an insertion: its entries in order, each
// with its key for a map and none for a sequence.
using CopiedEntries = std::vector<std::pair<std::optional<std::string>, ValueOrHandler>>;

namespace attach_detail {

[[nodiscard]] inline CopiedEntries local_entries(const std::vector<ValueOrHandler>& items) {
    CopiedEntries out;
    out.reserve(items.size());
    for (const ValueOrHandler& v : items) {
        out.emplace_back(std::nullopt, v);
    }
    return out;
}

[[nodiscard]] inline CopiedEntries
local_entries(const std::unordered_map<std::string, ValueOrHandler>& entries) {
    return CopiedEntries(entries.begin(), entries.end());
}

// A map writes each entry under its key, a sequence at its index.
template <typename Made>
[[nodiscard]] std::expected<void, KivoError> write_entries(Transaction& txn, const Made& made,
                                                           const CopiedEntries& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [key, v] = entries[i];
        auto at = [&] {
            if constexpr (std::is_same_v<Made, MapHandler>) {
                return std::string_view(*key);
            } else {
                return i;
            }
        }();
        if (const Handler* child = v.as_handler()) {
            if (auto c = made.insert_container_with_txn(txn, at, *child); !c) {
                return std::unexpected(std::move(c.error()));
            }
        } else if (auto r = made.insert_with_txn(txn, at, *v.as_value()); !r) {
            return r;
        }
    }
    return {};
}

} // namespace attach_detail

// Writes the entries of the container being inserted into `made` inside
// `txn`: a detached container's own entries, after which it is attached to
// `made`; else a copy of the attached container's children.
template <typename Made, typename DetachedHandle>
[[nodiscard]] std::expected<Made, KivoError> attach_entries(Transaction& txn, const DetachedHandle& handle,
                                                            const BasicHandler* attached, const Made& made) {
    if (handle) {
        AttachHandleGuard guard(handle.get());
        if (!guard.ok()) {
            return std::unexpected(contains_itself_error());
        }
        CopiedEntries entries;
        {
            std::lock_guard lock(handle->mutex);
            entries = attach_detail::local_entries(handle->value);
        }
        if (auto r = attach_detail::write_entries(txn, made, entries); !r) {
            return std::unexpected(std::move(r.error()));
        }
        std::lock_guard lock(handle->mutex);
        handle->attached = *made.basic();
        return made;
    }
    if (auto r = attach_detail::write_entries(txn, made,
                                              attached_children_to_copy(*attached, attached->get_value()));
        !r) {
        return std::unexpected(std::move(r.error()));
    }
    return made;
}

} // namespace kivo
