#pragma once

// CanvasPayloadMap<V>: a payload's map of elements by id, a std::map whose
// copies share one map until one of them is changed (copy on write).
//
// Copying a payload to edit it then costs nothing for the maps the edit
// leaves alone, and the document writer tells such a map apart from the held
// payload's in one comparison (`sharesWith`) instead of comparing every
// element: the step that makes one move on a canvas of 10,000 strokes cheap.
//
// Contract:
// - Value semantics: a copy is an independent map; equality is equality of
//   the elements (two maps that share their data are equal at once).
// - Every non-const member (non-const begin/end and find included) first
//   makes the map this object's own, so an iterator or reference obtained
//   from a non-const call points into a map no other copy sees. It stays
//   valid until this object is copied or assigned; writing through it after
//   the object was copied would change the copy too, as with Qt's implicitly
//   shared containers.
// - Read through a const object (or `map()`) wherever nothing is changed:
//   that never copies.
// - Threads: distinct objects may be used on distinct threads, also when
//   they share their data; one object is used by one thread at a time.

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

namespace vorn {

template <class V>
class CanvasPayloadMap {
public:
    using Map = std::map<QString, V>;
    using key_type = QString;
    using mapped_type = V;
    using value_type = typename Map::value_type;
    using size_type = typename Map::size_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    CanvasPayloadMap() = default;
    CanvasPayloadMap(Map elements) // NOLINT(google-explicit-constructor): a payload map is a std::map
        : d_(elements.empty() ? nullptr : std::make_shared<Map>(std::move(elements))) {}
    CanvasPayloadMap(std::initializer_list<value_type> elements) : CanvasPayloadMap(Map(elements)) {}

    // The elements, read only; no copy is made.
    const Map& map() const { return d_ ? *d_ : emptyMap(); }
    operator const Map&() const { return map(); } // NOLINT(google-explicit-constructor)
    // The elements, this object's own for changing.
    Map& edit() {
        detach();
        return *d_;
    }

    // Whether both hold the very same data, so are equal without a look.
    bool sharesWith(const CanvasPayloadMap& other) const { return d_ == other.d_; }

    bool empty() const { return map().empty(); }
    size_type size() const { return map().size(); }
    const_iterator begin() const { return map().begin(); }
    const_iterator end() const { return map().end(); }
    const_iterator cbegin() const { return map().begin(); }
    const_iterator cend() const { return map().end(); }
    const_iterator find(const QString& key) const { return map().find(key); }
    bool contains(const QString& key) const { return map().contains(key); }
    size_type count(const QString& key) const { return map().count(key); }
    const V& at(const QString& key) const { return map().at(key); }

    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    iterator find(const QString& key) { return edit().find(key); }
    V& at(const QString& key) { return edit().at(key); }
    V& operator[](const QString& key) { return edit()[key]; }
    template <class M>
    std::pair<iterator, bool> insert_or_assign(const QString& key, M&& value) {
        return edit().insert_or_assign(key, std::forward<M>(value));
    }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const QString& key, Args&&... args) {
        return edit().try_emplace(key, std::forward<Args>(args)...);
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        return edit().emplace(std::forward<Args>(args)...);
    }
    std::pair<iterator, bool> insert(value_type entry) { return edit().insert(std::move(entry)); }
    size_type erase(const QString& key) {
        if (!d_ || !d_->contains(key))
            return 0; // nothing to remove: no copy
        return edit().erase(key);
    }
    iterator erase(iterator position) { return edit().erase(position); }
    // Removes the entries `pred` holds true for; copies nothing when none.
    template <class Pred>
    size_type eraseIf(Pred pred) {
        if (std::none_of(map().begin(), map().end(), [&](const value_type& entry) { return pred(entry); }))
            return 0;
        return std::erase_if(edit(), pred);
    }
    void clear() { d_.reset(); }

    friend bool operator==(const CanvasPayloadMap& a, const CanvasPayloadMap& b) {
        return a.d_ == b.d_ || a.map() == b.map();
    }

private:
    static const Map& emptyMap() {
        static const Map none;
        return none;
    }
    void detach() {
        if (!d_)
            d_ = std::make_shared<Map>();
        else if (d_.use_count() > 1)
            d_ = std::make_shared<Map>(*d_);
    }

    std::shared_ptr<Map> d_; // null: empty
};

} // namespace vorn
