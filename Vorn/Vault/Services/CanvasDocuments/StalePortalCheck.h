#pragma once

// Whether the stored "nodes" of a canvas document hold a portal in a stale
// form. Decoding a node already turns such an entry into a clean portal, so
// the stale form can only be seen in the raw JSON: a node object whose
// "subcanvasRef" is a string that is not blank, and that has no "kind", a
// "kind" other than the string "portal", or a non-empty "ref",
// "markdownContent", "tags" or "links".
//
// Answers false for anything but an array of objects (one element that is
// not an object is enough), so unexpected shapes never ask for a rewrite.
// Both forms of a parsed document give the same answer. Pure; any thread.

#include <nlohmann/json_fwd.hpp>

namespace vorn {

class JSONNode;

[[nodiscard]] bool holdsStalePortal(const nlohmann::json& storedNodes);
[[nodiscard]] bool holdsStalePortal(const JSONNode& storedNodes);

} // namespace vorn
