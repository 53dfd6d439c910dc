#pragma once
// One step of an event path (a map key, a sequence position or a tree
// node), the text form of a path, and why an event was emitted.
//
// Text of a step: Key the key as it is, Seq the position in decimal, Node
// the tree id's own text "<counter>@<peer>". Reading text back: a decimal
// number that fits 64 bits is Seq, an id text is Node, anything else
// (including the empty text) is Key. Node is written in the same order it
// is read, so a path's text reads back to the same path.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"

namespace kivo::event {

class Index {
public:
    struct Key {
        InternalString key;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Seq {
        size_t pos = 0;
        friend bool operator==(const Seq&, const Seq&) = default;
    };
    struct Node {
        TreeID node;
        friend bool operator==(const Node&, const Node&) = default;
    };

    Index(Key k) : v_(std::move(k)) {} // NOLINT
    Index(Seq s) : v_(s) {}            // NOLINT
    Index(Node n) : v_(n) {}           // NOLINT

    [[nodiscard]] const Key* as_key() const { return std::get_if<Key>(&v_); }
    [[nodiscard]] const Seq* as_seq() const { return std::get_if<Seq>(&v_); }
    [[nodiscard]] const Node* as_node() const { return std::get_if<Node>(&v_); }

    friend bool operator==(const Index&, const Index&) = default;

    [[nodiscard]] std::string to_string() const;
    // "Index::Key(\"k\")", "Index::Seq(3)", "Index::Node(3@7)".
    [[nodiscard]] std::string debug_string() const;
    // Never fails.
    [[nodiscard]] static Index try_from(std::string_view text);

private:
    std::variant<Key, Seq, Node> v_;
};

using Path = std::vector<Index>;

// The steps' texts joined with "/"; the empty path gives "".
[[nodiscard]] std::string path_to_str(const Path& path);
// Cut at every "/", each piece (empty ones too) read as a step.
[[nodiscard]] std::optional<Path> str_to_path(std::string_view text);

enum class EventTriggerKind : uint8_t { Local, Import, Checkout };
// "local", "import", "checkout".
[[nodiscard]] const char* to_string(EventTriggerKind kind);

std::ostream& operator<<(std::ostream& os, const Index& index);

} // namespace kivo::event
