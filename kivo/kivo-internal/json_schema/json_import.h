#pragma once
// The changes of a JSON change document (json_schema.h) as engine changes,
// ready for the op log's import.
//
// When the document has "peers", every peer number in a change's id, its
// dependencies and the peer-bearing fields of its ops (normal container
// ids, ids and element ids inside contents, container references among
// values) is a position in "peers" and is replaced by the peer there; a
// position outside it is refused. Without "peers" the numbers are used as
// they are. "start_version" and "schema_version" play no part. Each op's
// counter is taken as written; a change's ops must follow each other
// without gaps from the change's id counter.
//
// Accepted pairs of container type and content: each known type with its
// own content kind; Counter with a future content whose value is "i64" or
// "f64" (the increment); a type this version does not know with an
// "unknown" future op, whose prop and value are stored (values of the
// kinds a plain value can hold: null, true, false, i64, f64, str, binary,
// kivo_value). Anything else refuses the whole document, nothing stored.
// Containers, values and text go into `arena`.

#include "kivo-common/error.h"
#include "kivo-internal/change.h"
#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/shared_arena.h"

#include <expected>
#include <vector>

namespace kivo::json {

// The document's changes, sorted by Lamport time (the order the op log's
// import expects); DecodeError with the reason on a refused pair or peer.
[[nodiscard]] std::expected<std::vector<Change>, KivoError> decode_json_changes(const JsonSchema& schema,
                                                                                const SharedArena& arena);

} // namespace kivo::json
