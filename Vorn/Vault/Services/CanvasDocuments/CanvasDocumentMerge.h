#pragma once

// The preserving rewrite of a stored canvas file: the new encoding of a
// canvas is merged into the JSON already on disk, so that root keys and
// record fields this version does not know, and values it did not change,
// stay exactly as stored.
//
// Three objects take part: `stored` (the file as parsed), `previous` (what
// this version understands of it: the stored bytes decoded as CanvasData
// and encoded again) and `current` (the new encoding).
//  1. In "marks" (known fields Mark::storedJSONFields) and then
//     "annotationAnchors" (Excerpt::storedJSONFields), every current record
//     whose "id" matches a stored record is merged field by field with it
//     (WritingRecordJSON::merging). Stored records are found by upper-case
//     UUID text; records kept inside a mark's
//     "pendingDrop"."sourceMarks"."marks" are found too, the top-level copy
//     winning field by field.
//  2. The result starts as `stored`. Each known root key (CanvasData order)
//     keeps its stored value when previous and current agree on it (JSON
//     equality, numbers by value), takes current's value otherwise, and is
//     removed when current lacks it. Other root keys are never touched.
//     Stored "nodes" that hold a portal in a stale form (StalePortalCheck.h)
//     are never kept: they read as the clean portal, so previous and current
//     agree on them, yet the stored form has to be rewritten.
//  3. The result is written compact with sorted keys.
//
// Fails when either input is not JSON (the parser's error), when a root is
// not an object ("Cannot decode stored canvas writing"), when the stored
// bytes do not decode as a full CanvasData (so a nodes-only file is never
// rewritten by it), or when the writer fails. Pure; any thread.
//
// StoredCanvasForm is what step 1 and 2 read of one stored file, taken from
// its bytes once: the stored and previous "marks" and "annotationAnchors"
// as trees, every stored root member and every previous known root member
// as the compact text the writer gives it inside the root object
// ("key":value), and whether the stored "nodes" are stale. A merge into a
// form gives the bytes the merge into the same stored bytes gives: a known
// key keeps its stored text when current's member text equals previous's
// (equal text is equal JSON) or, failing that, when previous's member read
// back from its text is equal JSON to current's; the result is the members
// in key order, which is how the writer joins an object.

#include "Vorn/Vault/Services/Manager/VaultLog.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <expected>
#include <future>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vorn {

[[nodiscard]] std::expected<QByteArray, VaultLog::ErrorInfo> mergedCanvasJSON(const QByteArray& current,
                                                                              const QByteArray& stored);
// The same with the new encoding already built as a JSON value (saves
// writing and parsing it again); `current` is consumed.
[[nodiscard]] std::expected<QByteArray, VaultLog::ErrorInfo> mergedCanvasValueJSON(nlohmann::json current,
                                                                                   const QByteArray& stored);

struct StoredCanvasForm;

// The form of `stored`; fails where a merge into `stored` fails before its
// write (not JSON, not an object, not a full CanvasData) or when a stored
// member cannot be written. Pure; any thread.
[[nodiscard]] std::expected<std::shared_ptr<const StoredCanvasForm>, VaultLog::ErrorInfo>
storedCanvasForm(const QByteArray& stored);
// mergedCanvasValueJSON into the stored bytes `form` was taken from.
[[nodiscard]] std::expected<QByteArray, VaultLog::ErrorInfo>
mergedCanvasValueJSON(nlohmann::json current, const StoredCanvasForm& form);

// The forms of the canvas files opened or written last, one per path for the
// few most recent paths, each taken on a worker thread from the bytes just
// read or written, so that the next save into that file neither parses nor
// decodes it. A form is used only for exactly the bytes it was taken from,
// so a file changed by anyone else is merged the long way. GUI thread (one
// owner); a worker sees only its own copy of the bytes. Replacing or
// dropping a form still being taken waits for its worker.
class StoredCanvasForms {
public:
    static constexpr int capacity = 4;

    // The form of `bytes` read from `path`, when one was prepared for these
    // very bytes (waits for a worker still taking it); else null.
    [[nodiscard]] std::shared_ptr<const StoredCanvasForm> find(const QString& path, const QByteArray& bytes);
    // The form prepared for `path` with the bytes it is taken from, for a
    // worker that reads the file itself and uses the form only when it reads
    // those very bytes; absent when none was prepared.
    struct Prepared {
        QByteArray bytes;
        std::shared_future<std::shared_ptr<const StoredCanvasForm>> form;
    };
    [[nodiscard]] std::optional<Prepared> prepared(const QString& path);
    // Starts taking the form of `bytes`, just written to `path`, unless the
    // form of the same bytes is already there.
    void prepare(const QString& path, const QByteArray& bytes);

private:
    struct Entry {
        QByteArray bytes;
        std::shared_future<std::shared_ptr<const StoredCanvasForm>> form;
        quint64 use = 0;
    };
    QHash<QString, Entry> entries_;
    quint64 uses_ = 0;
};

} // namespace vorn
