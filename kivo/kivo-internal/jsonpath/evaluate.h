#pragma once
// Runs a JSONPath query over anything that answers the walk interface
// (PathValue, value_path.h): a document, a container handler or a plain
// value.
//
// The text is parsed anew on every call. The result lists the selected
// nodes in selection order, duplicates kept: container handlers (which go
// on showing later changes of their document) or plain values (copies).
// Nothing a document holds makes an evaluation fail: missing keys, indexes
// past the end and selectors on the wrong kind of node select nothing, and
// comparisons of unrelated kinds are false. The one evaluation error is a
// filter that calls match() or search(), which are declared but not
// evaluated.
//
// Runs on the caller's thread and takes no lock of its own; each step of
// the walk takes the document's locks for its own duration, so the result
// is not a snapshot of a document that another thread is changing.
//
// Bounds: a descendant segment walks at most kMaxDescendantDepth levels
// below its start node. Within one evaluation a root query inside a filter
// is computed once per root and reused for every candidate (it does not
// depend on the candidate), so nested root queries cost no more than one
// pass each.

#include "kivo-internal/jsonpath/jsonpath_error.h"
#include "kivo-internal/value_or_handler.h"
#include "kivo-internal/value_path.h"

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

namespace kivo::jsonpath {

inline constexpr std::size_t kMaxDescendantDepth = 256;

[[nodiscard]] std::expected<std::vector<ValueOrHandler>, JsonPathError>
evaluate_jsonpath(const PathValue& root, std::string_view path);

} // namespace kivo::jsonpath
