#pragma once
// Matching document events against a JSONPath query, for subscriptions
// that want to hear when what a query selects may have changed.
//
// The match errs towards firing: it may fire for an event that leaves the
// selected values as they were, but every change inside or above a
// selected node fires. Filters, slices, wildcards and negative indexes are
// not evaluated; each matches any child.
//
// A query becomes one step per segment. Running the steps over a path from
// the document root gives the set of step counts reached (a small NFA over
// the path): a state equal to the number of steps is accepting and stays
// accepting below the selected node; a descendant step may also skip an
// element.

#include "kivo-internal/event/observer.h"
#include "kivo-internal/jsonpath/ast.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kivo {

struct StepSelector {
    struct Key {
        std::shared_ptr<const std::string> key;
    };
    struct Index {
        std::size_t index = 0;
    };
    struct Any {};
    std::variant<Key, Index, Any> v;

    [[nodiscard]] static StepSelector from(const jsonpath::ast::Selector& selector);
};

// One element of a path from the document root: a map key, a list
// position (or a position not known), or a tree node.
struct PathElem {
    struct Key {
        std::string key;
    };
    struct Index {
        std::optional<std::size_t> index;
    };
    struct Node {};
    std::variant<Key, Index, Node> v;

    [[nodiscard]] static PathElem from(const event::Index& index);
};

struct JsonPathStep {
    std::vector<StepSelector> selectors;
    bool descendant = false;

    [[nodiscard]] static std::vector<JsonPathStep> from_query(const jsonpath::ast::Query& query);
    // The sorted, duplicate-free states after the whole path; empty as soon
    // as no state is left.
    [[nodiscard]] static std::vector<std::size_t> run(const std::vector<JsonPathStep>& steps,
                                                      const std::vector<PathElem>& path);
};

struct JsonPathSubscription {
    std::shared_ptr<const std::vector<JsonPathStep>> steps;
    std::shared_ptr<const std::function<void()>> callback;

    // Calls the callback at most once: at the first container diff that may
    // touch a selected node.
    void on_event(const DiffEvent& event) const;
};

} // namespace kivo
