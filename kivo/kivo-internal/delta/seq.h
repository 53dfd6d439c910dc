#pragma once
// Sequence deltas: a short program read from the start of a sequence
// (keep n, insert these, delete n), kept in a normal form by `push`:
//   - no two adjacent Deletes;
//   - no Insert directly after a Delete (inserts come first);
//   - adjacent Retains with mergeable attributes are one item;
//   - adjacent Inserts with mergeable attributes whose values join are one.
//
// Value contract (`DeltaValue`): `length()`, `take(n)` splitting off the
// first n elements, and `value_extend(other)` joining in place or giving
// `other` back. Attribute contract: `a.is_mergeable(b)`.

#include "kivo-common/internal_error.h"

#include <concepts>
#include <cstddef>
#include <expected>
#include <utility>
#include <variant>
#include <vector>

namespace kivo::delta {

template <typename V>
concept DeltaValue = requires(V v, const V cv, std::size_t n) {
    { cv.length() } -> std::convertible_to<std::size_t>;
    { v.take(n) } -> std::same_as<V>;
    { v.value_extend(std::move(v)) } -> std::same_as<std::expected<void, V>>;
};

template <typename A>
concept DeltaAttr = requires(const A a) {
    { a.is_mergeable(a) } -> std::convertible_to<bool>;
};

// Attributes of list deltas: none, always mergeable.
struct NoAttr {
    bool is_mergeable(const NoAttr&) const { return true; }
    bool operator==(const NoAttr&) const = default;
};

template <typename V, typename A>
struct DeltaItem {
    struct Retain {
        std::size_t retain = 0;
        A attributes{};
        bool operator==(const Retain&) const = default;
    };
    struct Insert {
        V insert;
        A attributes{};
        bool operator==(const Insert&) const = default;
    };
    struct Delete {
        std::size_t delete_ = 0;
        bool operator==(const Delete&) const = default;
    };

    std::variant<Retain, Insert, Delete> kind;

    static DeltaItem retain(std::size_t n, A attr = {}) { return {Retain{n, std::move(attr)}}; }
    static DeltaItem insert(V v, A attr = {}) { return {Insert{std::move(v), std::move(attr)}}; }
    static DeltaItem del(std::size_t n) { return {Delete{n}}; }

    bool is_retain() const { return std::holds_alternative<Retain>(kind); }
    bool is_insert() const { return std::holds_alternative<Insert>(kind); }
    bool is_delete() const { return std::holds_alternative<Delete>(kind); }
    Retain& as_retain() { return std::get<Retain>(kind); }
    Insert& as_insert() { return std::get<Insert>(kind); }
    Delete& as_delete() { return std::get<Delete>(kind); }
    const Retain& as_retain() const { return std::get<Retain>(kind); }
    const Insert& as_insert() const { return std::get<Insert>(kind); }
    const Delete& as_delete() const { return std::get<Delete>(kind); }

    std::size_t length() const {
        if (auto* r = std::get_if<Retain>(&kind)) {
            return r->retain;
        }
        if (auto* i = std::get_if<Insert>(&kind)) {
            return i->insert.length();
        }
        return std::get<Delete>(kind).delete_;
    }

    // Splits off the first n elements (n < length()).
    DeltaItem take_front(std::size_t n) {
        if (auto* r = std::get_if<Retain>(&kind)) {
            r->retain -= n;
            return retain(n, r->attributes);
        }
        if (auto* i = std::get_if<Insert>(&kind)) {
            return insert(i->insert.take(n), i->attributes);
        }
        auto& d = std::get<Delete>(kind);
        d.delete_ -= n;
        return del(n);
    }

    bool operator==(const DeltaItem&) const = default;
};

template <typename V, typename A = NoAttr>
requires DeltaValue<V> && DeltaAttr<A>
class Delta {
public:
    using Item = DeltaItem<V, A>;

    Delta() = default;
    explicit Delta(std::vector<Item> items) : items_(std::move(items)) {}

    const std::vector<Item>& items() const { return items_; }
    std::vector<Item>& items_mut() { return items_; }
    bool empty() const { return items_.empty(); }

    // Appends in normal form. True when the item was merged into an existing
    // item or placed before a trailing Delete; false when appended at the end.
    bool push(Item item) {
        if (items_.empty()) {
            items_.push_back(std::move(item));
            return false;
        }
        Item& last = items_.back();
        if (item.is_delete() && last.is_delete()) {
            last.as_delete().delete_ += item.as_delete().delete_;
            return true;
        }
        if (item.is_insert() && last.is_delete()) {
            Item del = std::move(items_.back());
            items_.pop_back();
            if (!items_.empty() && items_.back().is_insert()) {
                auto& prev = items_.back().as_insert();
                auto& ins = item.as_insert();
                if (prev.attributes.is_mergeable(ins.attributes)) {
                    auto joined = prev.insert.value_extend(std::move(ins.insert));
                    if (!joined) {
                        ins.insert = std::move(joined.error());
                        items_.push_back(std::move(item));
                    }
                } else {
                    items_.push_back(std::move(item));
                }
            } else {
                items_.push_back(std::move(item));
            }
            items_.push_back(std::move(del));
            return true;
        }
        if (item.is_retain() && last.is_retain() &&
            last.as_retain().attributes.is_mergeable(item.as_retain().attributes)) {
            last.as_retain().retain += item.as_retain().retain;
            return true;
        }
        if (item.is_insert() && last.is_insert() &&
            last.as_insert().attributes.is_mergeable(item.as_insert().attributes)) {
            auto joined = last.as_insert().insert.value_extend(std::move(item.as_insert().insert));
            if (joined) {
                return true;
            }
            item.as_insert().insert = std::move(joined.error());
        }
        items_.push_back(std::move(item));
        return false;
    }

    Delta& push_item(Item item) {
        push(std::move(item));
        return *this;
    }
    Delta& retain(std::size_t n, A attr = {}) {
        if (n > 0) {
            push(Item::retain(n, std::move(attr)));
        }
        return *this;
    }
    Delta& del(std::size_t n) {
        if (n > 0) {
            push(Item::del(n));
        }
        return *this;
    }
    Delta& insert(V v, A attr = {}) {
        push(Item::insert(std::move(v), std::move(attr)));
        return *this;
    }

    // Hands out items from the front; an exhausted iterator acts as an
    // endless Retain.
    class Iter {
    public:
        explicit Iter(std::vector<Item> items) : items_(std::move(items)) {}
        bool has_next() const { return pos_ < items_.size(); }
        Item& peek() { return items_[pos_]; }
        // Length of the next item; `against` stands in when exhausted.
        std::size_t peek_length(std::size_t against) const {
            return has_next() ? items_[pos_].length() : against;
        }
        Item next_with(std::size_t n) {
            if (!has_next()) {
                return Item::retain(n);
            }
            Item& front = items_[pos_];
            if (front.length() <= n) {
                return std::move(items_[pos_++]);
            }
            return front.take_front(n);
        }
        Item next_whole() { return std::move(items_[pos_++]); }
        std::vector<Item> rest() {
            std::vector<Item> out(std::make_move_iterator(items_.begin() + pos_),
                                  std::make_move_iterator(items_.end()));
            pos_ = items_.size();
            return out;
        }

    private:
        std::vector<Item> items_;
        std::size_t pos_ = 0;
    };

    // This delta, then `other`. Consumes both.
    Delta compose(Delta other) && {
        Delta result;
        std::vector<Item> mine = std::move(items_);
        std::vector<Item> theirs = std::move(other.items_);
        std::size_t mine_start = 0;
        if (!theirs.empty() && theirs.front().is_retain()) {
            std::size_t left = theirs.front().as_retain().retain;
            std::size_t moved = 0;
            while (mine_start < mine.size() && mine[mine_start].is_insert() &&
                   mine[mine_start].length() <= left) {
                left -= mine[mine_start].length();
                moved += mine[mine_start].length();
                result.items_.push_back(std::move(mine[mine_start]));
                ++mine_start;
            }
            if (moved > 0) {
                theirs.front().as_retain().retain -= moved;
                if (theirs.front().as_retain().retain == 0) {
                    theirs.erase(theirs.begin());
                }
            }
        }
        mine.erase(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(mine_start));
        Iter a(std::move(mine));
        Iter b(std::move(theirs));
        while (a.has_next() || b.has_next()) {
            if (b.has_next() && b.peek().is_insert()) {
                result.push(b.next_whole());
                continue;
            }
            if (a.has_next() && a.peek().is_delete()) {
                result.push(a.next_whole());
                continue;
            }
            const std::size_t la = a.peek_length(b.peek_length(0));
            const std::size_t lb = b.peek_length(la);
            const std::size_t n = std::min(la, lb);
            Item pa = a.next_with(n);
            Item pb = b.next_with(n);
            if (pb.is_retain()) {
                const bool merged = result.push(std::move(pa));
                if (!merged && !b.has_next()) {
                    std::vector<Item> rest = a.rest();
                    for (std::size_t i = 0; i < rest.size(); ++i) {
                        if (i == 0) {
                            result.push(std::move(rest[i]));
                        } else {
                            result.items_.push_back(std::move(rest[i]));
                        }
                    }
                    break;
                }
            } else if (pb.is_delete()) {
                if (pa.is_retain()) {
                    result.push(std::move(pb));
                }
                // A delete of an insert undoes it: nothing to push.
            } else {
                panic_unreachable();
            }
        }
        while (!result.items_.empty() && result.items_.back().is_retain()) {
            result.items_.pop_back();
        }
        return result;
    }

    bool operator==(const Delta&) const = default;

private:
    std::vector<Item> items_;
};

} // namespace kivo::delta
