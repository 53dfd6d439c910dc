#pragma once
// Compact text of the change-document records: no whitespace, keys in the
// fixed orders of the records (json_schema.h, json_op.h, owned_value.h),
// every key every time, absent optional values as null.
//
//   document  schema_version, start_version (peers ascending), peers, changes
//   change    id, timestamp, deps, lamport, msg, ops
//   op        container, content, counter
//   content   "type" first, then the variant's fields in declaration order;
//             mark_end is {"type":"mark_end"}; a tree parent may be null
//   future    type, value_type, value (left out for the kinds without
//             content), prop
// Values use the KivoValue JSON form (value_json.h): doubles in shortest
// round-trip digits, NaN and infinities as null. Writing into memory cannot
// fail; what is written reads back to the same record, except a non-finite
// f64, whose null does not read back.
#include <string>

#include "kivo-internal/json_schema/json_op.h"
#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/json_schema/owned_value.h"

namespace kivo::json {

// Each appends the record's text to `out`.
void write_json(const JsonSchema& schema, std::string& out);
void write_json(const JsonChange& change, std::string& out);
void write_json(const JsonOp& op, std::string& out);
void write_json(const JsonOpContent& content, std::string& out);

// The whole text of a document.
[[nodiscard]] std::string to_json_text(const JsonSchema& schema);

} // namespace kivo::json
