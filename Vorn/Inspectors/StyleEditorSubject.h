#pragma once

// What the style editor edits: one link, or one line shape. A plain value;
// two subjects are equal when they are the same case with equal payloads
// (every field, modification dates included), so a link never equals a line.
//
// `LineEditorUndoTracker` groups the live edits of a line into undo steps:
// `committedLine` is the line as of the last step (the before value of the
// next one), `emittedLine` the last line the editor itself sent and has not
// yet seen come back. An incoming subject that matches `emittedLine` is the
// echo of the editor's own edit and keeps the step open; any other incoming
// line (an undo, a remote edit, a move on the canvas) becomes the new
// baseline. Lines match by content (`isSameLineContent`), modification date
// left out. Plain values; GUI thread only by use.

#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Link.h"

#include <QUuid>
#include <functional>
#include <iosfwd>
#include <optional>
#include <variant>

namespace vorn {

struct StyleEditorSubject {
    std::variant<Link, DiagramPrimitive> value;

    static StyleEditorSubject link(Link link) { return {std::move(link)}; }
    static StyleEditorSubject line(DiagramPrimitive line) { return {std::move(line)}; }

    bool isLink() const { return std::holds_alternative<Link>(value); }
    bool isLine() const { return std::holds_alternative<DiagramPrimitive>(value); }
    // Null when the subject is of the other case.
    const Link* asLink() const { return std::get_if<Link>(&value); }
    const DiagramPrimitive* asLine() const { return std::get_if<DiagramPrimitive>(&value); }
    QUuid id() const;

    friend bool operator==(const StyleEditorSubject&, const StyleEditorSubject&) = default;
};

std::ostream& operator<<(std::ostream& os, const StyleEditorSubject& subject);

// Every field but `modifiedAt` equal, compared in field order; NaN never matches.
bool isSameLineContent(const DiagramPrimitive& a, const DiagramPrimitive& b);

struct LineEditorUndoTracker {
    DiagramPrimitive committedLine;
    std::optional<DiagramPrimitive> emittedLine;

    // A new subject arrived: an echo of the emitted line keeps the step open,
    // anything else becomes the baseline. The emitted line is cleared.
    void rebase(const DiagramPrimitive& incoming);

    friend bool operator==(const LineEditorUndoTracker&, const LineEditorUndoTracker&) = default;
};

// For presenters: call `handler` with the payload when the subject is of its kind.
void forwardLinkChange(const StyleEditorSubject& subject, const std::function<void(const Link&)>& handler);
void forwardLineChange(const StyleEditorSubject& subject,
                       const std::function<void(const DiagramPrimitive&)>& handler);

} // namespace vorn
