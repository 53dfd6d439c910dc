#pragma once
// The container handles of the object API: each holds one facade handle
// (detached: content in memory; attached: a container of a document) and
// converts arguments and results at the boundary. Handles are shared
// objects; every operation returns a new object where it hands one out.
//
// Every operation that reaches the engine answers a Result: the engine's
// typed error converted, or an internal error of the engine caught here.
// A detached handle reports the placeholder identifier (peer 2^64 - 1,
// counter 0, its own kind), no document and no subscription.
//
// Thread safety: no lock of their own; attached edits run in the
// document's open transaction under the engine's locks, detached ones under
// the handler's own lock.

#include "kivo-ffi/callbacks.h"
#include "kivo-ffi/error.h"
#include "kivo-ffi/event.h"
#include "kivo-ffi/records.h"
#include "kivo-ffi/subscription.h"
#include "kivo-ffi/value.h"
#include "kivo-ffi/value_or_container.h"
#include "kivo/container.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::ffi {

class KivoDoc;
using kivo::PosType;

// The shared operations of every handle kind, over the facade handle F.
template <class Self, class F>
class HandleBase {
public:
    using Facade = F;

    HandleBase() = default;
    explicit HandleBase(F f) : f_(std::move(f)) {}

    [[nodiscard]] ContainerID id() const { return ContainerID::from(f_.id()); }
    [[nodiscard]] bool is_attached() const { return f_.is_attached(); }
    [[nodiscard]] Result<bool> is_deleted() const {
        return guard([&] { return f_.is_deleted(); });
    }
    // A new handle on the attached container; none when there is none.
    [[nodiscard]] Result<std::shared_ptr<Self>> get_attached() const {
        return guard([&]() -> std::shared_ptr<Self> {
            auto a = f_.get_attached();
            return a ? std::make_shared<Self>(std::move(*a)) : nullptr;
        });
    }
    // None for a detached handle (defined with KivoDoc, kivo_doc.h).
    [[nodiscard]] Result<std::shared_ptr<KivoDoc>> doc() const;
    // None for a detached handle, which has no document to listen to.
    [[nodiscard]] Result<std::shared_ptr<Subscription>>
    subscribe(std::shared_ptr<Subscriber> subscriber) const {
        return guard([&]() -> std::shared_ptr<Subscription> {
            auto d = f_.doc();
            if (!d) {
                return nullptr;
            }
            return Subscription::make(
                d->core().subscribe(f_.id(), subscriber_adapter(std::move(subscriber))));
        });
    }
    [[nodiscard]] Result<KivoValue> get_value() const {
        return guard([&] { return KivoValue::from(f_.get_value()); });
    }
    [[nodiscard]] Result<KivoValue> get_deep_value() const {
        return guard([&] { return KivoValue::from(f_.get_deep_value()); });
    }
    [[nodiscard]] const F& facade() const { return f_; }

protected:
    F f_;
};

class KivoList;
class KivoText;
class KivoTree;
class KivoMovableList;
class KivoCounter;

class KivoMap : public HandleBase<KivoMap, kivo::facade::KivoMap> {
public:
    using HandleBase::HandleBase;
    [[nodiscard]] static std::shared_ptr<KivoMap> new_() { return std::make_shared<KivoMap>(); }

    [[nodiscard]] Result<void> insert(std::string_view key, const KivoValueLike& v) const;
    [[nodiscard]] Result<void> delete_(std::string_view key) const;
    [[nodiscard]] Result<void> clear() const;
    // None when the key is not set.
    [[nodiscard]] Result<ValueOrContainerRef> get(std::string_view key) const;
    [[nodiscard]] Result<std::vector<std::string>> keys() const;
    [[nodiscard]] Result<std::vector<ValueOrContainerRef>> values() const;
    [[nodiscard]] Result<std::uint32_t> len() const;
    [[nodiscard]] Result<bool> is_empty() const;
    [[nodiscard]] Result<std::optional<PeerID>> get_last_editor(std::string_view key) const;

    // The child inserted under the key; the child object stays as it was.
    template <class C>
    [[nodiscard]] Result<std::shared_ptr<C>> insert_container(std::string_view key, const C& child) const {
        return guard([&]() -> Result<std::shared_ptr<C>> {
            auto r = f_.insert_container(key, child.facade());
            if (!r) {
                return std::unexpected(Error::from(r.error()));
            }
            return std::make_shared<C>(std::move(*r));
        });
    }
    // The child of C's kind already under the key, or the given child
    // inserted when the key is unset or null.
    template <class C>
    [[nodiscard]] Result<std::shared_ptr<C>> get_or_create_container(std::string_view key,
                                                                     const C& child) const {
        return guard([&]() -> Result<std::shared_ptr<C>> {
            auto r = f_.get_or_create_container(key, child.facade());
            if (!r) {
                return std::unexpected(Error::from(r.error()));
            }
            return std::make_shared<C>(std::move(*r));
        });
    }
    [[nodiscard]] Result<std::shared_ptr<KivoMap>> insert_map_container(std::string_view k,
                                                                        const KivoMap& c) const {
        return insert_container(k, c);
    }
    [[nodiscard]] Result<std::shared_ptr<KivoList>> insert_list_container(std::string_view k,
                                                                          const KivoList& c) const;
    [[nodiscard]] Result<std::shared_ptr<KivoText>> insert_text_container(std::string_view k,
                                                                          const KivoText& c) const;
    [[nodiscard]] Result<std::shared_ptr<KivoTree>> insert_tree_container(std::string_view k,
                                                                          const KivoTree& c) const;
    [[nodiscard]] Result<std::shared_ptr<KivoMovableList>>
    insert_movable_list_container(std::string_view k, const KivoMovableList& c) const;
    [[nodiscard]] Result<std::shared_ptr<KivoCounter>> insert_counter_container(std::string_view k,
                                                                                const KivoCounter& c) const;
    [[nodiscard]] Result<std::shared_ptr<KivoMap>> get_or_create_map_container(std::string_view k,
                                                                               const KivoMap& c) const {
        return get_or_create_container(k, c);
    }
    [[nodiscard]] Result<std::shared_ptr<KivoList>> get_or_create_list_container(std::string_view k,
                                                                                 const KivoList& c) const;
    [[nodiscard]] Result<std::shared_ptr<KivoText>> get_or_create_text_container(std::string_view k,
                                                                                 const KivoText& c) const;
    [[nodiscard]] Result<std::shared_ptr<KivoTree>> get_or_create_tree_container(std::string_view k,
                                                                                 const KivoTree& c) const;
    [[nodiscard]] Result<std::shared_ptr<KivoMovableList>>
    get_or_create_movable_list_container(std::string_view k, const KivoMovableList& c) const;
    [[nodiscard]] Result<std::shared_ptr<KivoCounter>>
    get_or_create_counter_container(std::string_view k, const KivoCounter& c) const;
};

struct UpdateOptions {
    std::optional<double> timeout_ms;
    bool use_refined_diff = false;
};

class KivoText : public HandleBase<KivoText, kivo::facade::KivoText> {
public:
    using HandleBase::HandleBase;
    [[nodiscard]] static std::shared_ptr<KivoText> new_() { return std::make_shared<KivoText>(); }

    // Positions in code points; _utf8 in bytes; _utf16 in UTF-16 units.
    [[nodiscard]] Result<void> insert(std::uint32_t pos, std::string_view s) const;
    [[nodiscard]] Result<void> insert_utf8(std::uint32_t pos, std::string_view s) const;
    [[nodiscard]] Result<void> insert_utf16(std::uint32_t pos, std::string_view s) const;
    [[nodiscard]] Result<void> delete_(std::uint32_t pos, std::uint32_t len) const;
    [[nodiscard]] Result<void> delete_utf8(std::uint32_t pos, std::uint32_t len) const;
    [[nodiscard]] Result<void> delete_utf16(std::uint32_t pos, std::uint32_t len) const;
    // The deleted text.
    [[nodiscard]] Result<std::string> splice(std::uint32_t pos, std::uint32_t len, std::string_view s) const;
    [[nodiscard]] Result<std::string> splice_utf16(std::uint32_t pos, std::uint32_t len,
                                                   std::string_view s) const;
    [[nodiscard]] Result<void> push_str(std::string_view s) const;
    [[nodiscard]] Result<std::string> slice(std::uint32_t start, std::uint32_t end) const;
    [[nodiscard]] Result<std::string> slice_utf16(std::uint32_t start, std::uint32_t end) const;
    [[nodiscard]] Result<std::vector<TextDelta>> slice_delta(std::uint32_t start, std::uint32_t end,
                                                             PosType pos_type) const;
    // The character's UTF-8 encoding (1 to 4 bytes).
    [[nodiscard]] Result<std::string> char_at(std::uint32_t pos) const;
    [[nodiscard]] Result<std::uint32_t> len_unicode() const;
    [[nodiscard]] Result<std::uint32_t> len_utf8() const;
    [[nodiscard]] Result<std::uint32_t> len_utf16() const;
    [[nodiscard]] Result<bool> is_empty() const;
    [[nodiscard]] Result<std::string> to_string() const;
    // UpdateTimeoutError Timeout when the time limit is reached.
    [[nodiscard]] Result<void> update(std::string_view text, const UpdateOptions& options = {}) const;
    [[nodiscard]] Result<void> update_by_line(std::string_view text, const UpdateOptions& options = {}) const;
    [[nodiscard]] Result<void> mark(std::uint32_t from, std::uint32_t to, std::string_view key,
                                    const KivoValueLike& value) const;
    [[nodiscard]] Result<void> mark_utf8(std::uint32_t from, std::uint32_t to, std::string_view key,
                                         const KivoValueLike& value) const;
    [[nodiscard]] Result<void> mark_utf16(std::uint32_t from, std::uint32_t to, std::string_view key,
                                          const KivoValueLike& value) const;
    [[nodiscard]] Result<void> unmark(std::uint32_t from, std::uint32_t to, std::string_view key) const;
    [[nodiscard]] Result<void> unmark_utf16(std::uint32_t from, std::uint32_t to, std::string_view key) const;
    [[nodiscard]] Result<std::vector<TextDelta>> to_delta() const;
    [[nodiscard]] Result<void> apply_delta(const std::vector<TextDelta>& delta) const;
    [[nodiscard]] Result<KivoValue> get_richtext_value() const;
    // None when the engine cannot place one.
    [[nodiscard]] Result<std::shared_ptr<const Cursor>> get_cursor(std::uint32_t pos, Side side) const;
    [[nodiscard]] Result<std::optional<PeerID>> get_editor_at_unicode_pos(std::uint32_t pos) const;
    [[nodiscard]] Result<std::optional<std::uint32_t>> convert_pos(std::uint32_t index, PosType from,
                                                                   PosType to) const;

private:
    [[nodiscard]] Result<void> mark_in(std::uint32_t from, std::uint32_t to, std::string_view key,
                                       const KivoValueLike& value, PosType unit) const;
};

// Child container insertion into a list or movable list at a position.
template <class Self, class F>
class SequenceHandle : public HandleBase<Self, F> {
public:
    using HandleBase<Self, F>::HandleBase;
    template <class C>
    [[nodiscard]] Result<std::shared_ptr<C>> insert_container(std::uint32_t pos, const C& child) const {
        return guard([&]() -> Result<std::shared_ptr<C>> {
            auto r = this->f_.insert_container(pos, child.facade());
            if (!r) {
                return std::unexpected(Error::from(r.error()));
            }
            return std::make_shared<C>(std::move(*r));
        });
    }
};

class KivoList : public SequenceHandle<KivoList, kivo::facade::KivoList> {
public:
    using SequenceHandle::SequenceHandle;
    [[nodiscard]] static std::shared_ptr<KivoList> new_() { return std::make_shared<KivoList>(); }

    [[nodiscard]] Result<void> insert(std::uint32_t pos, const KivoValueLike& v) const;
    [[nodiscard]] Result<void> push(const KivoValueLike& v) const;
    [[nodiscard]] Result<void> delete_(std::uint32_t pos, std::uint32_t len) const;
    [[nodiscard]] Result<void> clear() const;
    [[nodiscard]] Result<ValueOrContainerRef> get(std::uint32_t index) const;
    [[nodiscard]] Result<std::uint32_t> len() const;
    [[nodiscard]] Result<bool> is_empty() const;
    [[nodiscard]] Result<std::optional<ID>> get_id_at(std::uint32_t pos) const;
    // The removed last element's value; none for an empty list.
    [[nodiscard]] Result<std::optional<KivoValue>> pop() const;
    // The elements' shallow values, as in get_value.
    [[nodiscard]] Result<std::vector<KivoValue>> to_vec() const;
    // The string elements of to_vec with their positions, copied into one
    // buffer (ListTexts, records.h): the read for a long list of ids.
    [[nodiscard]] Result<ListTexts> to_texts() const;
    [[nodiscard]] Result<std::shared_ptr<const Cursor>> get_cursor(std::uint32_t pos, Side side) const;
};

class KivoMovableList : public SequenceHandle<KivoMovableList, kivo::facade::KivoMovableList> {
public:
    using SequenceHandle::SequenceHandle;
    [[nodiscard]] static std::shared_ptr<KivoMovableList> new_() {
        return std::make_shared<KivoMovableList>();
    }

    [[nodiscard]] Result<void> insert(std::uint32_t pos, const KivoValueLike& v) const;
    [[nodiscard]] Result<void> push(const KivoValueLike& v) const;
    [[nodiscard]] Result<void> set(std::uint32_t pos, const KivoValueLike& v) const;
    [[nodiscard]] Result<void> delete_(std::uint32_t pos, std::uint32_t len) const;
    [[nodiscard]] Result<void> clear() const;
    [[nodiscard]] Result<void> mov(std::uint32_t from, std::uint32_t to) const;
    // The removed last element; none for an empty list.
    [[nodiscard]] Result<ValueOrContainerRef> pop() const;
    [[nodiscard]] Result<std::vector<KivoValue>> to_vec() const;
    [[nodiscard]] Result<ValueOrContainerRef> get(std::uint32_t index) const;
    [[nodiscard]] Result<std::uint32_t> len() const;
    [[nodiscard]] Result<bool> is_empty() const;
    [[nodiscard]] Result<std::shared_ptr<const Cursor>> get_cursor(std::uint32_t pos, Side side) const;
    [[nodiscard]] Result<std::optional<PeerID>> get_creator_at(std::uint32_t pos) const;
    [[nodiscard]] Result<std::optional<PeerID>> get_last_mover_at(std::uint32_t pos) const;
    [[nodiscard]] Result<std::optional<PeerID>> get_last_editor_at(std::uint32_t pos) const;
    template <class C>
    [[nodiscard]] Result<std::shared_ptr<C>> set_container(std::uint32_t pos, const C& child) const {
        return guard([&]() -> Result<std::shared_ptr<C>> {
            auto r = f_.set_container(pos, child.facade());
            if (!r) {
                return std::unexpected(Error::from(r.error()));
            }
            return std::make_shared<C>(std::move(*r));
        });
    }
};

class KivoCounter : public HandleBase<KivoCounter, kivo::facade::KivoCounter> {
public:
    using HandleBase::HandleBase;
    [[nodiscard]] static std::shared_ptr<KivoCounter> new_() { return std::make_shared<KivoCounter>(); }

    [[nodiscard]] Result<void> increment(double value) const;
    [[nodiscard]] Result<void> decrement(double value) const;
    [[nodiscard]] Result<double> get() const;
};

// A container of a kind this engine does not know; it offers its identity.
class KivoUnknown {
public:
    explicit KivoUnknown(kivo::facade::KivoUnknown f) : f_(std::move(f)) {}
    [[nodiscard]] ContainerID id() const { return ContainerID::from(f_.id()); }
    [[nodiscard]] const kivo::facade::KivoUnknown& facade() const { return f_; }

private:
    kivo::facade::KivoUnknown f_;
};

} // namespace kivo::ffi
