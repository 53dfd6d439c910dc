#pragma once

// Helpers of the text tracker tests: a content store for inserted text and
// readers of the tracker's visible sequence.

#include "kivo-internal/richtext/tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo::tracker_test {

// The characters inserted by operations, by content position.
struct ContentStore {
    std::string chars;
    RichtextChunk add(const std::string& text) {
        const auto start = std::uint32_t(chars.size());
        chars += text;
        return RichtextChunk::new_text(start, std::uint32_t(chars.size()));
    }
};

// One visible atom: its id and its character ('#' for a move anchor).
struct Atom {
    ID id;
    char ch = 0;
    friend bool operator==(const Atom&, const Atom&) = default;
};

// The peer of the content that predates tracking in tests that start from
// a non-empty text: its atom at position k has id (BASE_PEER, k), and the
// placeholder's atom k stands for it.
inline constexpr PeerID BASE_PEER = 1000;

// The visible atoms of the version the statuses describe. Placeholder atoms
// below base.size() are the base text; the rest of the placeholder is an
// end sentinel that no visible atom may follow.
inline std::vector<Atom> visible_atoms(const Tracker& tracker, const ContentStore& store,
                                       const std::string& base = {}) {
    std::vector<Atom> out;
    bool sentinel_seen = false;
    tracker.rope().tree().for_each([&](const FugueSpan& s) {
        const bool placeholder = s.id.peer == Tracker::PLACEHOLDER_PEER;
        if (sentinel_seen && s.status.is_activated() && !placeholder) {
            ADD_FAILURE() << "visible atoms after the placeholder's end";
        }
        if (!s.status.is_activated()) {
            return;
        }
        for (std::uint32_t k = 0; k < s.content.len(); ++k) {
            if (placeholder) {
                const std::size_t at = std::size_t(s.id.counter) + k;
                if (at >= base.size()) {
                    sentinel_seen = true;
                    break;
                }
                out.push_back(Atom{ID(BASE_PEER, Counter(at)), base[at]});
                continue;
            }
            const ID id(s.id.peer, Counter(s.id.counter + Counter(k)));
            out.push_back(Atom{id, s.content.is_text() ? store.chars[s.content.start + k] : '#'});
        }
    });
    return out;
}

inline std::string text_of(const std::vector<Atom>& atoms) {
    std::string out;
    for (const auto& a : atoms) {
        out += a.ch;
    }
    return out;
}

inline std::string text_at(Tracker& tracker, const ContentStore& store, const VersionVector& vv,
                           const std::string& base = {}) {
    tracker.checkout(vv, false);
    return text_of(visible_atoms(tracker, store, base));
}

// Applies a tracker diff to the atoms of its `from` version.
inline std::vector<Atom> apply_diff(const std::vector<Atom>& from, const std::vector<CrdtRopeDelta>& diff,
                                    const ContentStore& store, const std::string& base = {}) {
    std::vector<Atom> out;
    std::size_t at = 0;
    for (const auto& d : diff) {
        switch (d.kind) {
        case CrdtRopeDelta::Kind::Retain:
            for (std::uint32_t i = 0; i < d.count; ++i) {
                out.push_back(from.at(at++));
            }
            break;
        case CrdtRopeDelta::Kind::Delete:
            at += d.count;
            break;
        case CrdtRopeDelta::Kind::Insert:
            for (std::uint32_t k = 0; k < d.chunk.len(); ++k) {
                const ID id = d.id.inc(Counter(k));
                char ch = '#';
                if (d.chunk.is_text()) {
                    ch = store.chars[d.chunk.start + k];
                } else if (d.chunk.is_unknown()) {
                    ch = id.peer == BASE_PEER ? base.at(std::size_t(id.counter)) : '?';
                }
                out.push_back(Atom{id, ch});
            }
            break;
        }
    }
    while (at < from.size()) {
        out.push_back(from[at++]);
    }
    return out;
}

} // namespace kivo::tracker_test
