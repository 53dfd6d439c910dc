#pragma once
// The JSON change document: a stretch of a document's history as text.
//
//   document  {"schema_version": u8, "start_version": {peer text: i32},
//              "peers": null | [peer text], "changes": [change]}
//   change    {"id": ID text, "timestamp": i64, "deps": [ID text],
//              "lamport": u32, "msg": null | string, "ops": [op]}
//   op        see json_op.h
//
// Peer texts are decimal u64 numbers in strings. When "peers" is present,
// the peer part of every ID in the changes (and inside ops) is a position in
// it; reading leaves them as written and never looks into "peers".
//
// Reading is all or nothing. A document or change may also be given as the
// array of its field values in the order above (all six change fields
// then, "msg" included). In object form keys come in any order, unknown keys
// are skipped with their values, a repeated field is refused, and every
// field is required except a change's "msg" (absent: no message). At most
// 127 arrays and objects may be open at once, counting the document's own,
// except inside values under unknown keys, which are only syntax-checked.
// Only space, tab, line feed and carriage return may follow the document.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-internal/json_schema/buffered_value.h"
#include "kivo-internal/json_schema/json_op.h"
#include "kivo-internal/oplog/frontiers.h"

namespace kivo::json {

struct JsonChange {
    ID id;
    int64_t timestamp = 0;
    std::vector<ID> deps;
    Lamport lamport = 0;
    std::optional<std::string> msg;
    std::vector<JsonOp> ops;

    // Atoms from the change's first counter to the end of its last op: the
    // last op's counter minus the id's counter (signed 32-bit, wrapping),
    // plus that op's length. 0 for a change without ops.
    [[nodiscard]] uint64_t op_len() const;

    friend bool operator==(const JsonChange&, const JsonChange&) = default;
};
// Prints as its JSON text.
std::ostream& operator<<(std::ostream& os, const JsonChange& change);

struct JsonSchema {
    uint8_t schema_version = 0;
    Frontiers start_version;
    std::optional<std::vector<PeerID>> peers;
    std::vector<JsonChange> changes;

    // Reads a whole text as one document. The owned form frees the text
    // before it returns, whatever the outcome.
    [[nodiscard]] static ReadResult<JsonSchema> try_from(std::string_view text);
    [[nodiscard]] static ReadResult<JsonSchema> try_from(const char* text);
    [[nodiscard]] static ReadResult<JsonSchema> try_from(const std::string& text);
    [[nodiscard]] static ReadResult<JsonSchema> try_from(std::string&& text);

    friend bool operator==(const JsonSchema&, const JsonSchema&) = default;
};
// Prints as its JSON text.
std::ostream& operator<<(std::ostream& os, const JsonSchema& schema);

// The record readers over an already parsed value.
[[nodiscard]] ReadResult<JsonSchema> read_json_schema(const BufferedValue& value);
[[nodiscard]] ReadResult<JsonChange> read_json_change(const BufferedValue& value);

// The object API's report of any reading failure: InvalidJsonSchema, no detail.
[[nodiscard]] KivoError to_kivo_error(const ReadError& error);

} // namespace kivo::json
