#pragma once
// Attributes of text delta items.
//
// `TextMeta`: style key -> value, as text deltas exchanged in JSON carry
// them; two items merge when their attributes are equal.
// `StyleMeta`: style key -> {Lamport, peer, value}, as local commits stamp
// them; equal when the same keys carry equal Lamport, peer and value.
// Both are ordered by key so that their JSON and debug forms are stable.

#include "kivo-common/id.h"
#include "kivo-common/value.h"

#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace kivo {

struct TextMeta {
    std::map<std::string, KivoValue> styles;

    bool empty() const { return styles.empty(); }
    bool is_mergeable(const TextMeta& other) const { return styles == other.styles; }
    // One member per style key, its value in the JSON form of a value.
    nlohmann::json to_json_value() const;
    // The attributes of a JSON object text; anything else is refused.
    [[nodiscard]] static std::expected<TextMeta, std::string> from_json(std::string_view text);
    bool operator==(const TextMeta&) const = default;
};

struct StyleMetaItem {
    Lamport lamport = 0;
    PeerID peer = 0;
    KivoValue value;
    bool operator==(const StyleMetaItem&) const = default;

    // The newer of two concurrent style values wins: (Lamport, peer) of
    // `other` greater than ours replaces this item; equal pairs keep it.
    void try_replace(const StyleMetaItem& other) {
        if (std::pair(other.lamport, other.peer) > std::pair(lamport, peer)) {
            lamport = other.lamport;
            peer = other.peer;
            value = other.value;
        }
    }
};

struct StyleMeta {
    std::map<std::string, StyleMetaItem> styles;

    bool empty() const { return styles.empty(); }
    bool is_mergeable(const StyleMeta& other) const { return styles == other.styles; }
    // Takes other's newer items: a key both hold goes through try_replace,
    // a key only other holds is copied; nothing is removed.
    void compose(const StyleMeta& other) {
        for (const auto& [key, item] : other.styles) {
            if (auto it = styles.find(key); it != styles.end()) {
                it->second.try_replace(item);
            } else {
                styles.emplace(key, item);
            }
        }
    }
    // The styles as a map from key to value.
    KivoMapValue::Map to_attribute_map() const;
    bool operator==(const StyleMeta&) const = default;
};

} // namespace kivo
