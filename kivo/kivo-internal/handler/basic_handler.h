#pragma once
// What every container handler is made of.
//
// A typed handler (map, list, text, movable list, tree, counter) is in one
// of two forms:
//   attached: a BasicHandler — the container's id, its index in the
//     document's arena and a strong reference to the document, which the
//     handler keeps alive;
//   detached: a shared DetachedHandle — a container that exists only in
//     memory, with its local value behind the handle's own mutex. Copies of
//     a detached handler share the handle and so see one local value.
//
// Attached reads go through BasicHandler::with_state (state lock only);
// attached changes through BasicHandler::with_txn, which holds the
// document's transaction slot for the whole change and opens the automatic
// transaction when none is open. The state lock is always taken inside the
// slot, never the other way round (lock kinds TXN < STATE, lock.h).
//
// This header is light on purpose: value_or_handler.h includes it, and the
// document state includes that. The document itself (kivo_doc.h) and the
// container states are reached only from .cpp files; handler_state.h has
// the typed state access for them.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/value.h"

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kivo {

struct KivoDocInner;
class KivoDoc;
class Transaction;
class State;
class Handler;

// The placeholder identity of a detached handler: peer 2^64-1 (refused for
// real peers), counter 0, the handler's kind; its index is all ones.
[[nodiscard]] ContainerID detached_placeholder_id(ContainerType kind);
inline constexpr std::uint32_t kDetachedContainerIdx = 0xFFFFFFFFu;

class BasicHandler {
public:
    BasicHandler(ContainerID id, ContainerIdx idx, std::shared_ptr<KivoDocInner> doc);
    // Registers `id` in the document's arena.
    [[nodiscard]] static BasicHandler new_in(ContainerID id, const KivoDoc& doc);

    [[nodiscard]] const ContainerID& id() const { return id_; }
    [[nodiscard]] ContainerIdx container_idx() const { return idx_; }
    // A further shared reference to the document.
    [[nodiscard]] KivoDoc doc() const;
    [[nodiscard]] KivoDocInner& inner() const { return *doc_; }
    [[nodiscard]] bool same_doc(const BasicHandler& other) const { return doc_ == other.doc_; }

    // The container's shallow value (children as container values); the
    // empty value of its kind when the container has no state yet, Null for
    // an unknown kind.
    [[nodiscard]] KivoValue get_value() const;
    // Children expanded.
    [[nodiscard]] KivoValue get_deep_value() const;
    [[nodiscard]] KivoValue get_deep_value_with_id() const;
    // None for a root container.
    [[nodiscard]] std::optional<Handler> parent() const;
    [[nodiscard]] bool is_deleted() const;

    // Runs f on the container's live state under the state lock, creating
    // an empty state first when it has none (decoding a stored one). The
    // typed access that checks the kind is with_state_of in handler_state.h.
    void with_state_raw(const std::function<void(State&)>& f) const;

    // Runs f with the open transaction, under the transaction slot lock.
    // With no open transaction: AutoCommitNotStarted when the document
    // cannot be edited, else the automatic transaction is started first.
    [[nodiscard]] std::expected<void, KivoError>
    with_txn_raw(const std::function<std::expected<void, KivoError>(Transaction&)>& f) const;

    // f(Transaction&) -> std::expected<T, KivoError>; its result.
    template <class F>
    [[nodiscard]] auto with_txn(F&& f) const -> std::invoke_result_t<F&, Transaction&> {
        using R = std::invoke_result_t<F&, Transaction&>;
        std::optional<R> out;
        auto r = with_txn_raw([&](Transaction& txn) -> std::expected<void, KivoError> {
            out.emplace(f(txn));
            return {};
        });
        if (!r) {
            return R(std::unexpected(std::move(r.error())));
        }
        return std::move(*out);
    }

private:
    ContainerID id_;
    ContainerIdx idx_;
    std::shared_ptr<KivoDocInner> doc_;
};

// The shared record of a detached handler: its local value and, once it was
// inserted into a document, the attached handler of the container made
// from it. Both are guarded by `mutex`.
template <class Value>
struct DetachedHandle {
    mutable std::mutex mutex;
    Value value{};
    std::optional<BasicHandler> attached;
};

// One of the two forms of a typed handler.
template <class Value>
class MaybeDetached {
public:
    using Handle = std::shared_ptr<DetachedHandle<Value>>;

    explicit MaybeDetached(BasicHandler basic) : v_(std::move(basic)) {}
    explicit MaybeDetached(Handle handle) : v_(std::move(handle)) {}
    [[nodiscard]] static MaybeDetached new_detached() {
        return MaybeDetached(std::make_shared<DetachedHandle<Value>>());
    }

    [[nodiscard]] bool is_attached() const { return std::holds_alternative<BasicHandler>(v_); }
    [[nodiscard]] const BasicHandler* attached() const { return std::get_if<BasicHandler>(&v_); }
    // Null when attached.
    [[nodiscard]] const Handle& detached() const {
        static const Handle none;
        const Handle* h = std::get_if<Handle>(&v_);
        return h ? *h : none;
    }
    // The attached handler, or the one recorded when the detached handler
    // was inserted into a document.
    [[nodiscard]] std::optional<BasicHandler> get_attached() const {
        if (const BasicHandler* b = attached()) {
            return *b;
        }
        std::lock_guard lock(detached()->mutex);
        return detached()->attached;
    }
    // The attached id, or the placeholder id of `kind` when detached.
    [[nodiscard]] ContainerID id(ContainerType kind) const {
        const BasicHandler* b = attached();
        return b ? b->id() : detached_placeholder_id(kind);
    }
    // The attached index, or kDetachedContainerIdx when detached.
    [[nodiscard]] ContainerIdx container_idx() const {
        const BasicHandler* b = attached();
        return b ? b->container_idx() : ContainerIdx::from_raw(kDetachedContainerIdx);
    }
    // A detached handler is never deleted.
    [[nodiscard]] bool is_deleted() const {
        const BasicHandler* b = attached();
        return b != nullptr && b->is_deleted();
    }
    // The attached handler's document; none when detached. A template only
    // so that KivoDoc needs to be complete where this is called, not here.
    template <class Doc = KivoDoc>
    [[nodiscard]] std::optional<Doc> doc() const {
        using Basic = std::conditional_t<std::is_same_v<Doc, void>, void, BasicHandler>;
        if (const Basic* b = attached()) {
            return b->doc();
        }
        return std::nullopt;
    }
    // Attached: the same document and container; detached: the same handle.
    [[nodiscard]] bool same_as(const MaybeDetached& o) const {
        if (const BasicHandler* a = attached()) {
            const BasicHandler* b = o.attached();
            return b && a->same_doc(*b) && a->container_idx() == b->container_idx() && a->id() == b->id();
        }
        return detached() == o.detached();
    }

private:
    std::variant<BasicHandler, Handle> v_;
};

// The part of a typed handler that does not depend on its kind: its two
// forms and what they answer about the container. `Derived` (MapHandler,
// ListHandler, ...) befriends this base, so that the base can build it from
// either form, and adds the kind's own operations.
template <class Derived, class Value, ContainerType::Kind Kind>
class TypedHandler {
public:
    using DetachedValue = Value;

    explicit TypedHandler(BasicHandler basic) : inner_(std::move(basic)) {}
    // A detached container with an empty local value.
    [[nodiscard]] static Derived new_detached() { return Derived(MaybeDetached<Value>::new_detached()); }

    // Attached: a copy of this handler; detached: the handler it was
    // attached as, if any.
    [[nodiscard]] std::optional<Derived> get_attached() const {
        if (auto b = inner_.get_attached()) {
            return Derived(std::move(*b));
        }
        return std::nullopt;
    }
    // The document of an attached handler.
    template <class Doc = KivoDoc>
    [[nodiscard]] std::optional<Doc> doc() const {
        return inner_.template doc<Doc>();
    }
    [[nodiscard]] bool is_attached() const { return inner_.is_attached(); }
    [[nodiscard]] const BasicHandler* basic() const { return inner_.attached(); }
    // The container's id; detached: the placeholder id of the kind.
    [[nodiscard]] ContainerID id() const { return inner_.id(ContainerType(Kind)); }
    [[nodiscard]] ContainerIdx container_idx() const { return inner_.container_idx(); }
    // A detached container is never deleted; an attached one asks the state.
    [[nodiscard]] bool is_deleted() const { return inner_.is_deleted(); }
    [[nodiscard]] bool same_as(const Derived& o) const { return inner_.same_as(o.inner_); }
    // The shared local value; null when attached.
    [[nodiscard]] const typename MaybeDetached<Value>::Handle& detached_handle() const {
        return inner_.detached();
    }

protected:
    explicit TypedHandler(MaybeDetached<Value> inner) : inner_(std::move(inner)) {}

    MaybeDetached<Value> inner_;
};

// The source location of a failed position check, for OutOfBound's info.
#define KIVO_POSITION_INFO                                                                                   \
    (std::string("Position: ") + ::kivo::detail::short_file(__FILE__) + ":" + std::to_string(__LINE__))

namespace detail {
[[nodiscard]] const char* short_file(const char* path);
} // namespace detail

[[nodiscard]] inline KivoError out_of_bound(std::size_t pos, std::size_t len, std::string info) {
    return KivoError(KivoError::OutOfBound{pos, len, std::move(info)});
}
[[nodiscard]] inline KivoError misuse_detached(const char* method) {
    return KivoError(KivoError::MisuseDetachedContainer{method});
}

} // namespace kivo
