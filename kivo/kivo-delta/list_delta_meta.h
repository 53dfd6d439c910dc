#pragma once

// Attributes of a list delta item: whether the inserted values arrived by a
// move. Composing keeps the flag once any side has it.

namespace kivo::delta_rope {

struct ListDeltaMeta {
    bool from_move = false;

    void compose(const ListDeltaMeta& other) { from_move = from_move || other.from_move; }
    friend bool operator==(const ListDeltaMeta&, const ListDeltaMeta&) = default;
};

} // namespace kivo::delta_rope
