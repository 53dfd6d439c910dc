#pragma once

// Forward-compatible saving of writing records (marks, excerpts and their
// synced forms) as untyped JSON: the record about to be written is merged
// with the one already stored, so that a save by this version keeps what it
// does not understand.
//
//   stored    the record as stored now (perhaps by a newer version)
//   previous  that record read into this version's model and encoded again
//   current   the record as this version writes it now
//
// Keys outside knownFields stay exactly as stored. A known key follows
// current, except that its stored form is kept when this version did not
// change it (previous == current), "position" and "bounds" objects are
// merged key by key, and "sourceInk" strokes are merged one by one (matched
// by "id"; their "color" and, where the time stamps agree, their "points"
// likewise). Pure; never fails.

#include <QSet>
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace vorn::WritingRecordJSON {

// Deep equality with numbers compared by value (17 == 17.0); Booleans are
// never equal to numbers.
bool deepEqual(const nlohmann::json& a, const nlohmann::json& b);

// All three must be JSON objects (previous may be null for "absent").
nlohmann::json merging(const nlohmann::json& stored, const nlohmann::json* previous,
                       const nlohmann::json& current, const QSet<QString>& knownFields);

} // namespace vorn::WritingRecordJSON
