#pragma once

// The stable identity of notes and canvases, written into the files
// themselves so that it survives renames and moves:
//   a note:   front-matter line "vorn-id: <UUID>" (quotes allowed)
//   a canvas: the root key "id" of its JSON document
// and the content fingerprint of a note body: SHA-256 over the body with
// every line trimmed of spaces and tabs and blank lines dropped, as 64
// lower-case hex digits, so front matter, indentation and blank lines do not
// count. Pure; any thread.
//
// A front matter is a leading block between two lines that trim to "---";
// lines are split at line feeds only.

#include "VornCore/Vault/VaultError.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <expected>
#include <optional>

namespace vorn::DocumentIdentity {

inline constexpr const char* frontmatterKey = "vorn-id";
inline constexpr const char* canvasIdKey = "id";

struct LineRange {
    qsizetype lowerBound = 0; // first line inside the block
    qsizetype upperBound = 0; // the closing "---" line
    friend bool operator==(const LineRange&, const LineRange&) = default;
};

// The lines strictly between the two "---" lines, or nothing.
std::optional<LineRange> frontmatterBodyRange(const QStringList& lines);
// Both "---" lines included, with a final line feed.
std::optional<QString> frontmatterBlock(const QString& markdown);
// The text after the front matter, or the whole text without one.
QString body(const QString& markdown);
// The first "vorn-id:" line of the front matter decides; an unparsable value
// gives nothing. A carriage return at the line's end is not part of it.
std::optional<QUuid> uuid(const QString& markdown);
QString contentFingerprint(const QString& markdown);

// The canvas document's "id" when the bytes are a JSON object whose "id" is a
// UUID text. Read without parsing the document: the scan steps over the
// members before "id" and stops there, so its cost is one pass over at most
// the bytes before the identity and no memory beyond them. For valid JSON
// the answer is the parser's (of two "id" members the first counts);
// damage after the identity is not looked at.
std::optional<QUuid> uuidInCanvasJSON(const QByteArray& json);
// The same from a device read in pieces of 64 KiB, so a document of any size
// costs that much memory; fails with the device's error text when a read
// fails.
[[nodiscard]] std::expected<std::optional<QUuid>, QString> uuidInCanvasJSON(QIODevice& device);
// The document with "id" set to the UUID's upper-case text, every other
// entry kept; written compact with keys sorted. Fails with operationFailed:
// "Canvas JSON root is not an object", or the parser's or writer's message.
[[nodiscard]] std::expected<QByteArray, VaultError> canvasJSON(const QByteArray& json,
                                                               const QUuid& writingUUID);

} // namespace vorn::DocumentIdentity
