#pragma once

// A passage selected in a note (by a user in the note editor or named by an
// agent), with what stood there when it was selected, and the operations on
// the note's annotation spans that excerpts stand on: anchoring the passage
// as a span, finding the span that covers exactly it, replacing or removing
// a span's text and reading spans back as Markdown.
//
// Spans live in the note's Markdown as marker pairs
//   <!-- annotation:UUID:start --> ... <!-- annotation:UUID:end -->
// which only the Markdown engine reads and writes: every operation parses the
// note body (after the front matter) into styled text, changes the span
// attributes there and lets the engine write the body back. The front matter
// is copied unchanged. Pure functions of their arguments, any thread; only
// the parse counter is shared, under its own lock.
//
// JSON: {"noteID": UUID, "rawRange": [location, length],
//        "capturedMarkdown": text, "selectedMarkdown": text}, all required.

#include "VornCore/JSON/JSONCoder.h"
#include "VornCore/Text/TextRange.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace vorn {

struct NoteExcerptSelection {
    QUuid noteID;
    TextRange rawRange;       // in the whole Markdown, front matter included
    QString capturedMarkdown; // the Markdown at rawRange when selected
    QString selectedMarkdown; // the passage the excerpt takes

    NoteExcerptSelection() = default;
    NoteExcerptSelection(QUuid noteID, TextRange rawRange, QString capturedMarkdown,
                         std::optional<QString> selectedMarkdown = std::nullopt);

    // The Markdown with the passage as a span with this identifier; unchanged
    // when exactly that span already covers exactly the passage; absent when
    // the selection no longer matches the Markdown.
    std::optional<QString> anchor(const QString& markdown, const QUuid& spanID) const;
    // A span whose extent is exactly the selected passage.
    std::optional<QUuid> existingSpanID(const QString& markdown) const;

    // The span's text replaced (still in the span) or removed with the span;
    // absent when no text carries the span.
    static std::optional<QString> replacing(const QUuid& spanID, const QString& markdown,
                                            const QString& replacement);
    static std::optional<QString> removing(const QUuid& spanID, const QString& markdown);
    // A span's text as Markdown without any span markers.
    static std::optional<QString> markdown(const QUuid& spanID, const QString& markdown);
    static QHash<QUuid, QString> markdown(const QSet<QUuid>& spanIDs, const QString& markdown);

    // How often markdown(for:in:) parsed a note body since the last reset.
    static std::int64_t sourceResolutionParseCount();
    static void resetSourceResolutionParseCount();

    friend bool operator==(const NoteExcerptSelection&, const NoteExcerptSelection&) = default;
};

std::ostream& operator<<(std::ostream& os, const NoteExcerptSelection& s);

template <>
struct JSONCoder<NoteExcerptSelection> {
    static void encode(const NoteExcerptSelection& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<NoteExcerptSelection, JSONError> decode(const nlohmann::json& value,
                                                                               const JSONDecoder& decoder);
};

} // namespace vorn
