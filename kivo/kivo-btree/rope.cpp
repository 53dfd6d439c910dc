#include "kivo-btree/rope.h"

#include <string>
#include <vector>

#include "kivo-btree/len_finder.h"

namespace kivo::btree {

namespace {

using Finder = LenFinder<RopeTrait>;

[[noreturn]] void out_of_range(uint64_t index, uint64_t len) {
    panic("index " + std::to_string(index) + " out of range len=" + std::to_string(len));
}

GapBuffer::Bytes bytes_of(std::string_view text) {
    return GapBuffer::Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Pieces of 128 bytes in text order, the last one shorter; cut at byte
// boundaries, not character boundaries.
std::vector<GapBuffer> cut_pieces(std::string_view text) {
    std::vector<GapBuffer> pieces;
    pieces.reserve(text.size() / GapBuffer::CAPACITY + 1);
    for (size_t i = 0; i < text.size(); i += GapBuffer::CAPACITY)
        pieces.push_back(GapBuffer::from_text(text.substr(i, GapBuffer::CAPACITY)));
    return pieces;
}

} // namespace

void Rope::insert(uint64_t index, std::string_view text) {
    if (index > len())
        out_of_range(index, len());
    if (text.empty())
        return;
    if (tree_.is_empty()) {
        for (GapBuffer& piece : cut_pieces(text))
            tree_.push(std::move(piece));
        return;
    }
    if (insert_at_last_leaf(index, text))
        return;
    auto [result, finder] = tree_.query<Finder>(index);
    last_leaf_.reset();
    if (!result)
        panic_missing("leaf at the insert position");
    Cursor at = result->cursor;
    if (at.offset > 0) {
        last_leaf_ = LastLeaf{at.leaf, index - at.offset};
    } else if (finder.slot > 0) {
        // Remember the leaf that ends here, so the next insertion at the same
        // place finds it.
        ArenaIndex parent = finder.parent ? *finder.parent : tree_.root();
        LeafIndex prev{tree_.internal(parent).children[finder.slot - 1].index.unwrap_leaf()};
        last_leaf_ = LastLeaf{prev, index - tree_.get_elem(prev).len()};
    }
    std::vector<GapBuffer> pieces = cut_pieces(text);
    if (pieces.size() == 1)
        tree_.insert_by_cursor(at, std::move(pieces[0]));
    else
        tree_.insert_many_by_cursor(at, std::move(pieces));
}

bool Rope::insert_at_last_leaf(uint64_t index, std::string_view text) {
    if (!last_leaf_)
        return false;
    LastLeaf ll = *last_leaf_;
    uint64_t leaf_len = tree_.get_elem(ll.leaf).len();
    if (index < ll.start || index > ll.start + leaf_len)
        return false;
    size_t offset = index - ll.start;
    size_t n = text.size();
    bool done = false;
    auto [kept, leaves] = tree_.update_leaf(ll.leaf, [&](GapBuffer& g) {
        NewElems<GapBuffer> out;
        if (n < g.gap_len()) {
            done = g.insert_bytes(offset, bytes_of(text));
            return out;
        }
        GapBuffer right = g.split(offset);
        if (offset + n < GapBuffer::CAPACITY)
            done = g.insert_bytes(g.len(), bytes_of(text));
        else if (n <= right.gap_len())
            done = right.insert_bytes(0, bytes_of(text));
        if (right.is_empty()) {
        } else if (g.is_empty()) {
            g = right;
        } else {
            out.first = right;
        }
        return out;
    });
    if (!kept)
        last_leaf_.reset();
    return done;
}

void Rope::delete_range(uint64_t start, uint64_t end) {
    if (start > end)
        out_of_range(start, end);
    if (end > len())
        out_of_range(end, len());
    if (start == end)
        return;
    uint64_t n = end - start;
    Cursor a = tree_.query<Finder>(start).first->cursor;
    uint64_t leaf_len = tree_.get_elem(a.leaf).len();
    if (a.offset + n <= leaf_len) {
        auto [kept, leaves] =
            tree_.update_leaf(a.leaf, [&](GapBuffer& g) { g.delete_range(a.offset, a.offset + n); });
        // The remembered leaf stays valid when it is the edited one or lies
        // wholly after the deleted bytes.
        if (last_leaf_) {
            if (last_leaf_->leaf == a.leaf && kept) {
            } else if (last_leaf_->leaf != a.leaf && last_leaf_->start >= end) {
                last_leaf_->start -= n;
            } else {
                last_leaf_.reset();
            }
        }
        return;
    }
    Cursor b = tree_.query<Finder>(end).first->cursor;
    tree_.update_range(a, b, [](GapBuffer& g) -> std::optional<int64_t> {
        auto d = -static_cast<int64_t>(g.len());
        g = GapBuffer();
        return d;
    });
    last_leaf_.reset();
}

void Rope::clear() {
    tree_ = BTree<RopeTrait>();
    last_leaf_.reset();
}

std::string Rope::to_string() const {
    std::string out;
    out.reserve(len());
    tree_.for_each([&](const GapBuffer& g) {
        auto [a, b] = g.as_bytes();
        out.append(reinterpret_cast<const char*>(a.data()), a.size());
        out.append(reinterpret_cast<const char*>(b.data()), b.size());
    });
    return out;
}

} // namespace kivo::btree
