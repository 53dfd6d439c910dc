#pragma once
// Generational arena: a slot store for values of one type.
//
// Values live in a growable vector of slots and are addressed by an
// `Arena<T>::Index` (a 32-bit slot and a `Generation`). Removing a value links
// its slot at the head of a free list (last in, first out); the next insertion
// reuses that slot with the generation raised by one, so an index kept from
// before the removal no longer resolves. Slots are never taken out of the
// storage, so a slot number stays meaningful for the arena's lifetime.
//
// Ownership: the arena owns its values. Not thread-safe: one owner, shared
// access to read, exclusive access to change.
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kivo-common/internal_error.h"

namespace kivo {

// Never 0: the first generation of every slot is 1 and the successor of the
// largest 32-bit value wraps to 1, so 0 can encode "none" where one is stored.
struct Generation {
    uint32_t value = 1;

    static constexpr Generation first() { return Generation{1}; }
    constexpr Generation successor() const { return Generation{value == UINT32_MAX ? 1u : value + 1}; }
    friend constexpr bool operator==(Generation, Generation) = default;
};

inline std::ostream& operator<<(std::ostream& os, Generation g) {
    return os << "Generation(" << g.value << ")";
}

// A link to a free slot, stored as slot + 1 so that 0 means "none".
struct FreePointer {
    uint32_t stored = 0;

    static FreePointer from_slot(uint32_t slot) {
        if (slot == UINT32_MAX)
            panic("the free pointer of slot UINT32_MAX does not fit in 32 bits");
        return FreePointer{slot + 1};
    }
    constexpr bool is_none() const { return stored == 0; }
    constexpr uint32_t slot() const { return stored - 1; }
    friend constexpr bool operator==(FreePointer, FreePointer) = default;
};

inline std::ostream& operator<<(std::ostream& os, FreePointer p) {
    return os << "FreePointer(" << p.slot() << ")";
}

// The index type does not depend on the stored type, so B-tree handles of
// different element kinds share it.
struct ArenaSlotIndex {
    uint32_t slot = 0;
    Generation generation;

    friend constexpr bool operator==(const ArenaSlotIndex&, const ArenaSlotIndex&) = default;
    friend constexpr auto operator<=>(const ArenaSlotIndex& a, const ArenaSlotIndex& b) {
        if (a.slot != b.slot)
            return a.slot <=> b.slot;
        return a.generation.value <=> b.generation.value;
    }
};

inline std::ostream& operator<<(std::ostream& os, const ArenaSlotIndex& i) {
    return os << "Index { slot: " << i.slot << ", generation: " << i.generation << " }";
}

template <class T>
class Arena {
public:
    using Index = ArenaSlotIndex;

    Arena() = default;

    [[nodiscard]] uint32_t len() const { return len_; }
    [[nodiscard]] bool is_empty() const { return len_ == 0; }
    [[nodiscard]] size_t storage_len() const { return storage_.size(); }
    void reserve(size_t n) { storage_.reserve(n); }

    Index insert(T value) {
        if (len_ == UINT32_MAX)
            panic("Cannot insert more than UINT32_MAX elements into an arena");
        ++len_;
        if (first_free_.is_none()) {
            if (storage_.size() >= (uint64_t{1} << 32))
                panic_unreachable("arena storage has more slots than a 32-bit slot number can name");
            auto slot = static_cast<uint32_t>(storage_.size());
            storage_.push_back(Entry{Generation::first(), std::move(value), FreePointer{}});
            return Index{slot, Generation::first()};
        }
        uint32_t slot = first_free_.slot();
        if (slot >= storage_.size())
            panic_unreachable("first_free pointed past the end of the arena's storage");
        Entry& e = storage_[slot];
        if (e.value.has_value())
            panic_unreachable("first_free pointed to an occupied entry");
        first_free_ = e.next_free;
        e.generation = e.generation.successor();
        e.value.emplace(std::move(value));
        e.next_free = FreePointer{};
        return Index{slot, e.generation};
    }

    std::optional<T> remove(Index index) {
        if (!resolves(index))
            return std::nullopt;
        Entry& e = storage_[index.slot];
        std::optional<T> out(std::move(*e.value));
        e.value.reset();
        e.next_free = first_free_;
        first_free_ = FreePointer::from_slot(index.slot);
        if (len_ == 0)
            panic_unreachable();
        --len_;
        return out;
    }

    [[nodiscard]] bool contains(Index index) const { return resolves(index); }

    [[nodiscard]] const T* get(Index index) const {
        return resolves(index) ? &*storage_[index.slot].value : nullptr;
    }
    [[nodiscard]] T* get_mut(Index index) { return resolves(index) ? &*storage_[index.slot].value : nullptr; }

    // Two values for writing at once. The same index twice is a misuse; the
    // same slot with different generations can match at most one side.
    std::pair<T*, T*> get2_mut(Index a, Index b) {
        if (a == b)
            panic("Arena::get2_mut is called with two identical indices");
        if (a.slot == b.slot) {
            if (a.slot >= storage_.size() || !storage_[a.slot].value)
                return {nullptr, nullptr};
            Entry& e = storage_[a.slot];
            if (e.generation == a.generation)
                return {&*e.value, nullptr};
            if (e.generation == b.generation)
                return {nullptr, &*e.value};
            return {nullptr, nullptr};
        }
        return {get_mut(a), get_mut(b)};
    }

    // Occupied entries in slot order.
    template <class F>
    void for_each(F&& f) const {
        uint32_t remaining = len_;
        for (size_t slot = 0; slot < storage_.size() && remaining > 0; ++slot) {
            const Entry& e = storage_[slot];
            if (!e.value)
                continue;
            --remaining;
            f(Index{static_cast<uint32_t>(slot), e.generation}, *e.value);
        }
    }

    std::vector<std::pair<Index, const T*>> iter() const {
        std::vector<std::pair<Index, const T*>> out;
        out.reserve(len_);
        for_each([&](Index i, const T& v) { out.emplace_back(i, &v); });
        return out;
    }

    [[nodiscard]] FreePointer first_free() const { return first_free_; }

private:
    struct Entry {
        Generation generation;
        std::optional<T> value; // present: occupied
        FreePointer next_free;  // meaningful while free
    };

    bool resolves(Index index) const {
        return index.slot < storage_.size() && storage_[index.slot].value.has_value() &&
               storage_[index.slot].generation == index.generation;
    }

    std::vector<Entry> storage_;
    uint32_t len_ = 0;
    FreePointer first_free_;
};

} // namespace kivo
