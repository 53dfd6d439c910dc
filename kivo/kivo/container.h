#pragma once
// The facade's container handles: one per kind, each wrapping one engine
// handler of its kind (detached: content in memory; attached: a container
// of a document), the kind-erased Container and ValueOrContainer.
//
// Every handle offers the common container operations (to_container,
// to_handler, try_from_container, is_deleted, get_attached, id, doc); the
// rest delegate to the handler operation of the same name, except the few
// that decide something of their own (movable-list mov and pop, text marks
// in a position unit, to_delta, get_editor_at_unicode_pos, the tree's
// fractional-index and node-list queries, deep values of a
// ValueOrContainer).
//
// Inserting a child container is one template over the child's kind: into
// an attached parent it creates a new container named by the creating
// operation's id, copies the child's content into it and gives a handle of
// the new container; into a detached parent it stores the child and gives
// it back.
//
// Thread safety: as the engine handlers (detached handles serialise on
// their record's mutex, attached ones on the document's locks).

#include "kivo-common/internal_error.h"
#include "kivo-internal/handler/get_or_create.h"
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/state/tree_state.h"
#include "kivo-internal/value.h"
#include "kivo-internal/value_or_handler.h"
#include "kivo/counter.h"
#include "kivo/kivo_doc.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo::facade {

class Container;

// The operations every handle shares, over its handler type H.
template <class Self, class H>
class ContainerBase {
public:
    using HandlerType = H;

    ContainerBase() : h_(H::new_detached()) {}
    explicit ContainerBase(H h) : h_(std::move(h)) {}

    [[nodiscard]] Handler to_handler() const { return h_.to_handler(); }
    [[nodiscard]] bool is_deleted() const { return h_.is_deleted(); }
    [[nodiscard]] ContainerID id() const { return h_.id(); }
    [[nodiscard]] bool is_attached() const { return h_.is_attached(); }
    [[nodiscard]] std::optional<Self> get_attached() const {
        auto a = h_.get_attached();
        return a ? std::optional<Self>(Self(std::move(*a))) : std::nullopt;
    }
    // The document (auto-commit started), none when detached.
    [[nodiscard]] std::optional<KivoDoc> doc() const {
        auto d = h_.doc();
        return d ? std::optional<KivoDoc>(KivoDoc(std::move(*d))) : std::nullopt;
    }
    // The handle of a handler of this kind, none for another kind.
    [[nodiscard]] static std::optional<Self> from_handler(const Handler& h) {
        auto typed = H::from_handler(h);
        return typed ? std::optional<Self>(Self(std::move(*typed))) : std::nullopt;
    }
    [[nodiscard]] Container to_container() const;
    [[nodiscard]] static std::optional<Self> try_from_container(const Container& c);
    [[nodiscard]] KivoValue get_value() const { return h_.get_value(); }
    [[nodiscard]] KivoValue get_deep_value() const { return h_.get_deep_value(); }
    [[nodiscard]] const H& handler() const { return h_; }

protected:
    H h_;
};

// The result of a child container insertion, as a handle of the child's kind.
template <class C>
[[nodiscard]] std::expected<C, KivoError> as_child(std::expected<Handler, KivoError> h) {
    if (!h) {
        return std::unexpected(std::move(h.error()));
    }
    auto typed = C::from_handler(*h);
    if (!typed) {
        panic("an inserted container came back of another kind");
    }
    return std::move(*typed);
}

class ValueOrContainer;

class KivoMap : public ContainerBase<KivoMap, MapHandler> {
public:
    using ContainerBase::ContainerBase;

    [[nodiscard]] std::optional<ValueOrContainer> get(std::string_view key) const;
    [[nodiscard]] std::expected<void, KivoError> insert(std::string_view key, KivoValue value) const {
        return h_.insert(key, std::move(value));
    }
    [[nodiscard]] std::expected<void, KivoError> delete_(std::string_view key) const {
        return h_.delete_key(key);
    }
    [[nodiscard]] std::expected<void, KivoError> clear() const { return h_.clear(); }
    [[nodiscard]] std::size_t len() const { return h_.len(); }
    [[nodiscard]] bool is_empty() const { return h_.is_empty(); }
    [[nodiscard]] std::vector<InternalString> keys() const { return h_.keys(); }
    [[nodiscard]] std::vector<ValueOrContainer> values() const;
    [[nodiscard]] std::optional<PeerID> get_last_editor(std::string_view key) const {
        return h_.get_last_editor(key);
    }
    template <class C>
    [[nodiscard]] std::expected<C, KivoError> insert_container(std::string_view key, const C& child) const {
        return as_child<C>(h_.insert_container(key, child.to_handler()));
    }
    // The container of C's kind under the key, made when the key holds
    // nothing or null; read and insert are one step under the document's
    // transaction lock (or the detached record's lock).
    template <class C>
    [[nodiscard]] std::expected<C, KivoError> get_or_create_container(std::string_view key,
                                                                      const C& child) const {
        return as_child<C>(kivo::get_or_create_container(h_, key, child.to_handler()));
    }
};

class KivoList : public ContainerBase<KivoList, ListHandler> {
public:
    using ContainerBase::ContainerBase;

    [[nodiscard]] std::expected<void, KivoError> insert(std::size_t pos, KivoValue v) const {
        return h_.insert(pos, std::move(v));
    }
    [[nodiscard]] std::expected<void, KivoError> push(KivoValue v) const { return h_.push(std::move(v)); }
    [[nodiscard]] std::expected<void, KivoError> delete_(std::size_t pos, std::size_t len) const {
        return h_.delete_range(pos, len);
    }
    [[nodiscard]] std::expected<void, KivoError> clear() const { return h_.clear(); }
    [[nodiscard]] std::optional<ValueOrContainer> get(std::size_t index) const;
    [[nodiscard]] std::size_t len() const { return h_.len(); }
    [[nodiscard]] bool is_empty() const { return h_.is_empty(); }
    [[nodiscard]] std::optional<ID> get_id_at(std::size_t pos) const { return h_.get_id_at(pos); }
    // The removed last element's value; none for an empty list.
    [[nodiscard]] std::expected<std::optional<KivoValue>, KivoError> pop() const { return h_.pop(); }
    [[nodiscard]] std::optional<Cursor> get_cursor(std::size_t pos, Side side) const {
        return h_.get_cursor(pos, side);
    }
    // The shallow value's elements.
    [[nodiscard]] std::vector<KivoValue> to_vec() const;
    template <class C>
    [[nodiscard]] std::expected<C, KivoError> insert_container(std::size_t pos, const C& child) const {
        return as_child<C>(h_.insert_container(pos, child.to_handler()));
    }
};

class KivoMovableList : public ContainerBase<KivoMovableList, MovableListHandler> {
public:
    using ContainerBase::ContainerBase;

    [[nodiscard]] std::expected<void, KivoError> insert(std::size_t pos, KivoValue v) const {
        return h_.insert(pos, std::move(v));
    }
    [[nodiscard]] std::expected<void, KivoError> push(KivoValue v) const { return h_.push(std::move(v)); }
    [[nodiscard]] std::expected<void, KivoError> set(std::size_t pos, KivoValue v) const {
        return h_.set(pos, std::move(v));
    }
    [[nodiscard]] std::expected<void, KivoError> delete_(std::size_t pos, std::size_t len) const {
        return h_.delete_(pos, len);
    }
    [[nodiscard]] std::expected<void, KivoError> clear() const { return h_.clear(); }
    // The element at `from` ends at index `to`; OutOfBound names the first
    // index not below the length.
    [[nodiscard]] std::expected<void, KivoError> mov(std::size_t from, std::size_t to) const {
        return h_.mov(from, to);
    }
    [[nodiscard]] std::expected<std::optional<ValueOrContainer>, KivoError> pop() const;
    [[nodiscard]] std::optional<ValueOrContainer> get(std::size_t index) const;
    [[nodiscard]] std::size_t len() const { return h_.len(); }
    [[nodiscard]] bool is_empty() const { return len() == 0; }
    [[nodiscard]] std::vector<KivoValue> to_vec() const;
    // One info record on the "kivo" log target with the list's internal
    // state; nothing (not even the text) when info records are filtered out.
    void log_internal_state() const;
    [[nodiscard]] std::optional<Cursor> get_cursor(std::size_t pos, Side side) const {
        return h_.get_cursor(pos, side);
    }
    [[nodiscard]] std::optional<PeerID> get_creator_at(std::size_t i) const { return h_.get_creator_at(i); }
    [[nodiscard]] std::optional<PeerID> get_last_mover_at(std::size_t i) const {
        return h_.get_last_mover_at(i);
    }
    [[nodiscard]] std::optional<PeerID> get_last_editor_at(std::size_t i) const {
        return h_.get_last_editor_at(i);
    }
    template <class C>
    [[nodiscard]] std::expected<C, KivoError> insert_container(std::size_t pos, const C& child) const {
        return as_child<C>(h_.insert_container(pos, child.to_handler()));
    }
    template <class C>
    [[nodiscard]] std::expected<C, KivoError> set_container(std::size_t pos, const C& child) const {
        return as_child<C>(h_.set_container(pos, child.to_handler()));
    }
};

class KivoText : public ContainerBase<KivoText, TextHandler> {
public:
    using ContainerBase::ContainerBase;

    // Positions in Unicode scalar values unless the name says otherwise.
    [[nodiscard]] std::expected<void, KivoError> insert(std::size_t pos, std::string_view s) const {
        return h_.insert_unicode(pos, s);
    }
    [[nodiscard]] std::expected<void, KivoError> delete_(std::size_t pos, std::size_t len) const {
        return h_.delete_unicode(pos, len);
    }
    [[nodiscard]] std::expected<void, KivoError> insert_utf8(std::size_t pos, std::string_view s) const {
        return h_.insert_utf8(pos, s);
    }
    [[nodiscard]] std::expected<void, KivoError> delete_utf8(std::size_t pos, std::size_t len) const {
        return h_.delete_utf8(pos, len);
    }
    [[nodiscard]] std::expected<void, KivoError> insert_utf16(std::size_t pos, std::string_view s) const {
        return h_.insert_utf16(pos, s);
    }
    [[nodiscard]] std::expected<void, KivoError> delete_utf16(std::size_t pos, std::size_t len) const {
        return h_.delete_utf16(pos, len);
    }
    [[nodiscard]] std::expected<std::string, KivoError> splice(std::size_t pos, std::size_t len,
                                                               std::string_view s) const {
        return h_.splice(pos, len, s, PosType::Unicode);
    }
    [[nodiscard]] std::expected<void, KivoError> splice_utf16(std::size_t pos, std::size_t len,
                                                              std::string_view s) const {
        return h_.splice_utf16(pos, len, s);
    }
    [[nodiscard]] std::expected<std::string, KivoError> slice(std::size_t start, std::size_t end) const {
        return h_.slice(start, end, PosType::Unicode);
    }
    [[nodiscard]] std::expected<std::string, KivoError> slice_utf16(std::size_t start,
                                                                    std::size_t end) const {
        return h_.slice_utf16(start, end);
    }
    [[nodiscard]] std::expected<char32_t, KivoError> char_at(std::size_t pos) const {
        return h_.char_at(pos, PosType::Unicode);
    }
    [[nodiscard]] std::expected<void, KivoError> push_str(std::string_view s) const { return h_.push_str(s); }
    [[nodiscard]] std::size_t len_unicode() const { return h_.len_unicode(); }
    [[nodiscard]] std::size_t len_utf8() const { return h_.len_utf8(); }
    [[nodiscard]] std::size_t len_utf16() const { return h_.len_utf16(); }
    [[nodiscard]] bool is_empty() const { return h_.is_empty(); }
    [[nodiscard]] std::string to_string() const { return h_.to_string(); }
    [[nodiscard]] std::optional<std::size_t> convert_pos(std::size_t index, PosType from, PosType to) const {
        return h_.convert_pos(index, from, to);
    }
    [[nodiscard]] std::optional<Cursor> get_cursor(std::size_t pos, Side side) const {
        return h_.get_cursor(pos, side);
    }
    [[nodiscard]] std::expected<void, KivoError> apply_delta(const std::vector<TextDelta>& delta) const {
        return h_.apply_delta(delta);
    }
    [[nodiscard]] std::expected<std::vector<TextDelta>, KivoError>
    slice_delta(std::size_t start, std::size_t end, PosType unit) const {
        return h_.slice_delta(start, end, unit);
    }
    [[nodiscard]] KivoValue get_richtext_value() const { return h_.get_richtext_value(); }
    [[nodiscard]] std::expected<void, UpdateError> update(std::string_view text,
                                                          const diff::UpdateOptions& options = {}) const {
        return h_.update(text, options);
    }
    [[nodiscard]] std::expected<void, UpdateError>
    update_by_line(std::string_view text, const diff::UpdateOptions& options = {}) const {
        return h_.update_by_line(text, options);
    }

    // Styles [start, end) counted in `unit` (Unicode, UTF-8 bytes or UTF-16)
    // with key = value; a null value removes the key. ArgErr "Start must be
    // less than end" for an empty range, OutOfBound for an end past the
    // length in the unit.
    [[nodiscard]] std::expected<void, KivoError> mark(std::size_t start, std::size_t end,
                                                      std::string_view key, const KivoValue& value,
                                                      PosType unit = PosType::Unicode) const;
    [[nodiscard]] std::expected<void, KivoError>
    mark_utf8(std::size_t start, std::size_t end, std::string_view key, const KivoValue& value) const {
        return mark(start, end, key, value, PosType::Bytes);
    }
    [[nodiscard]] std::expected<void, KivoError>
    mark_utf16(std::size_t start, std::size_t end, std::string_view key, const KivoValue& value) const {
        return mark(start, end, key, value, PosType::Utf16);
    }
    [[nodiscard]] std::expected<void, KivoError> unmark(std::size_t start, std::size_t end,
                                                        std::string_view key) const {
        return mark(start, end, key, KivoValue(), PosType::Unicode);
    }
    [[nodiscard]] std::expected<void, KivoError> unmark_utf16(std::size_t start, std::size_t end,
                                                              std::string_view key) const {
        return mark(start, end, key, KivoValue(), PosType::Utf16);
    }
    // One Insert per segment of the rich-text value; attributes absent
    // where a segment has none.
    [[nodiscard]] std::vector<TextDelta> to_delta() const;
    // The peer of the character anchored at the Unicode position; none at
    // the end of the text or when detached.
    [[nodiscard]] std::optional<PeerID> get_editor_at_unicode_pos(std::size_t pos) const;
};

// One node of a tree as the facade reports it.
struct TreeNode {
    TreeID id;
    TreeParentId parent;
    FractionalIndex fractional_index;
    std::uint64_t index = 0;
    bool operator==(const TreeNode&) const = default;
};

class KivoTree : public ContainerBase<KivoTree, TreeHandler> {
public:
    using ContainerBase::ContainerBase;

    [[nodiscard]] std::expected<TreeID, KivoError> create(const TreeParentId& parent) const {
        return h_.create(parent);
    }
    [[nodiscard]] std::expected<TreeID, KivoError> create_at(const TreeParentId& parent,
                                                             std::size_t index) const {
        return h_.create_at(parent, index);
    }
    [[nodiscard]] std::expected<void, KivoError> mov(TreeID target, const TreeParentId& parent) const {
        return h_.mov(target, parent);
    }
    [[nodiscard]] std::expected<void, KivoError> mov_to(TreeID target, const TreeParentId& parent,
                                                        std::size_t index) const {
        return h_.move_to(target, parent, index);
    }
    // FractionalIndexNotEnabled when position keys are off.
    [[nodiscard]] std::expected<void, KivoError> mov_before(TreeID target, TreeID before) const;
    [[nodiscard]] std::expected<void, KivoError> mov_after(TreeID target, TreeID after) const;
    [[nodiscard]] std::expected<void, KivoError> delete_(TreeID target) const {
        return h_.delete_node(target);
    }
    [[nodiscard]] std::expected<bool, KivoError> is_node_deleted(TreeID target) const {
        return h_.is_node_deleted(target);
    }
    [[nodiscard]] std::optional<ID> get_last_move_id(TreeID target) const {
        return h_.get_last_move_id(target);
    }
    [[nodiscard]] KivoValue get_value_with_meta() const { return h_.get_deep_value(); }
    [[nodiscard]] std::expected<TreeID, KivoError> next_tree_id() const { return h_.next_tree_id(); }
    [[nodiscard]] bool is_fractional_index_enabled() const { return h_.is_fractional_index_enabled(); }
    void enable_fractional_index(std::uint8_t jitter) const { h_.enable_fractional_index(jitter); }
    void disable_fractional_index() const { h_.disable_fractional_index(); }
    [[nodiscard]] std::vector<TreeID> nodes() const { return h_.nodes(); }
    [[nodiscard]] std::vector<TreeID> roots() const { return h_.roots(); }
    [[nodiscard]] bool contains(TreeID target) const { return h_.contains(target); }
    [[nodiscard]] std::optional<TreeParentId> parent(TreeID target) const {
        return h_.get_node_parent(target);
    }
    [[nodiscard]] std::optional<std::vector<TreeID>> children(const TreeParentId& parent) const {
        return h_.children(parent);
    }
    [[nodiscard]] std::expected<KivoMap, KivoError> get_meta(TreeID target) const;
    // The node's position key in its text form; none when it has none (and
    // on a detached tree).
    [[nodiscard]] std::optional<std::string> fractional_index(TreeID target) const;
    // The live nodes breadth first, then (with_deleted) the deleted ones.
    [[nodiscard]] std::vector<TreeNode> get_nodes(bool with_deleted) const;
};

// A container of a kind this engine does not know: always attached.
class KivoUnknown {
public:
    explicit KivoUnknown(UnknownHandler h) : h_(std::move(h)) {}
    [[nodiscard]] Handler to_handler() const { return h_.to_handler(); }
    [[nodiscard]] bool is_deleted() const { return h_.is_deleted(); }
    [[nodiscard]] ContainerID id() const { return h_.id(); }
    [[nodiscard]] std::optional<KivoUnknown> get_attached() const { return *this; }
    [[nodiscard]] std::optional<KivoDoc> doc() const {
        auto d = h_.doc();
        return d ? std::optional<KivoDoc>(KivoDoc(std::move(*d))) : std::nullopt;
    }
    [[nodiscard]] static std::optional<KivoUnknown> from_handler(const Handler& h) {
        auto typed = UnknownHandler::from_handler(h);
        return typed ? std::optional<KivoUnknown>(KivoUnknown(std::move(*typed))) : std::nullopt;
    }
    [[nodiscard]] const UnknownHandler& handler() const { return h_; }

private:
    UnknownHandler h_;
};

// Exactly one handle, in this order of kinds.
class Container {
public:
    using Variant =
        std::variant<KivoList, KivoMap, KivoText, KivoTree, KivoMovableList, KivoCounter, KivoUnknown>;

    template <class C>
    requires std::is_constructible_v<Variant, C&&> &&
        (!std::is_same_v<std::remove_cvref_t<C>, Container>)Container(C&& c)
        : v_(std::forward<C>(c)) {} // NOLINT: every handle is a container

    // A new detached container (a movable list has the list's detached
    // form); the unknown kind has none (an internal error of the caller).
    [[nodiscard]] static Container new_(ContainerType kind);
    // The handle of the handler's kind.
    [[nodiscard]] static Container from_handler(const Handler& h);
    // The kind; for an unknown container the kind in its id.
    [[nodiscard]] ContainerType get_type() const;
    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] ContainerID id() const;
    [[nodiscard]] bool is_deleted() const;
    [[nodiscard]] std::optional<KivoDoc> doc() const;
    [[nodiscard]] std::optional<Container> get_attached() const;
    [[nodiscard]] const Variant& variant() const { return v_; }
    template <class C>
    [[nodiscard]] const C* as() const {
        return std::get_if<C>(&v_);
    }

private:
    Variant v_;
};

class ValueOrContainer {
public:
    ValueOrContainer(KivoValue v) : v_(std::move(v)) {} // NOLINT
    ValueOrContainer(Container c) : v_(std::move(c)) {} // NOLINT

    [[nodiscard]] static ValueOrContainer from_core(const ValueOrHandler& v);
    [[nodiscard]] ValueOrHandler to_core() const;
    // A value copied; a text its plain string, a tree its value, a counter
    // its number, an unknown container null, the others their deep value.
    [[nodiscard]] KivoValue get_deep_value() const;
    [[nodiscard]] const KivoValue* as_value() const { return std::get_if<KivoValue>(&v_); }
    [[nodiscard]] const Container* as_container() const { return std::get_if<Container>(&v_); }

private:
    std::variant<KivoValue, Container> v_;
};

template <class Self, class H>
Container ContainerBase<Self, H>::to_container() const {
    return Container(static_cast<const Self&>(*this));
}

template <class Self, class H>
std::optional<Self> ContainerBase<Self, H>::try_from_container(const Container& c) {
    const Self* typed = c.as<Self>();
    return typed ? std::optional<Self>(*typed) : std::nullopt;
}

} // namespace kivo::facade
