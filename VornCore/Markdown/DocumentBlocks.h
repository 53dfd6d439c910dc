#pragma once

// Value types of the block view and the annotation projection of a note.
// Ranges are UTF-16 (location, length); lines are 0-based and split at line
// feeds only (a carriage return stays part of its line).

#include "VornCore/Text/TextRange.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace vorn {

struct AnnotationVisibleRange;

struct BlockKind {
    enum class Case {
        heading,
        taskListItem,
        codeBlock,
        paragraph,
        bulletListItem,
        orderedListItem,
        blockquote,
        thematicBreak,
        htmlBlock,
        table,
        unknown
    };

    Case kind = Case::paragraph;
    int level = 0;                     // heading
    bool checked = false;              // taskListItem
    std::optional<QString> language{}; // codeBlock
    bool fenced = false;               // codeBlock

    static BlockKind heading(int level) { return {Case::heading, level}; }
    static BlockKind taskListItem(bool checked) { return {Case::taskListItem, 0, checked}; }
    static BlockKind codeBlock(std::optional<QString> language, bool fenced) {
        return {Case::codeBlock, 0, false, std::move(language), fenced};
    }
    static BlockKind paragraph() { return {Case::paragraph}; }
    static BlockKind bulletListItem() { return {Case::bulletListItem}; }
    static BlockKind orderedListItem() { return {Case::orderedListItem}; }
    static BlockKind blockquote() { return {Case::blockquote}; }
    static BlockKind thematicBreak() { return {Case::thematicBreak}; }
    static BlockKind htmlBlock() { return {Case::htmlBlock}; }
    static BlockKind table() { return {Case::table}; }
    static BlockKind unknown() { return {Case::unknown}; }

    QString linePrefix() const;
    bool isListItem() const {
        return kind == Case::taskListItem || kind == Case::bulletListItem || kind == Case::orderedListItem;
    }
    bool isPrefixKind() const {
        return kind == Case::heading || kind == Case::taskListItem || kind == Case::paragraph ||
               kind == Case::bulletListItem || kind == Case::orderedListItem || kind == Case::blockquote;
    }

    // Compares the case and only the payloads of that case.
    friend bool operator==(const BlockKind& a, const BlockKind& b);
};

// A half-open range of line indexes [lowerBound, upperBound).
struct LineRange {
    int lowerBound = 0;
    int upperBound = 0;
    friend bool operator==(const LineRange&, const LineRange&) = default;
};

struct DocumentBlock {
    BlockKind kind;
    TextRange rawRange;
    TextRange visibleRange;
    LineRange lineRange;
    int listDepth = 0;
    friend bool operator==(const DocumentBlock&, const DocumentBlock&) = default;
};

struct ProjectionSegment {
    TextRange visibleRange;
    TextRange rawRange;
    std::optional<QUuid> anchorID;

    qsizetype visibleUpperBound() const { return visibleRange.location + visibleRange.length; }
    qsizetype rawUpperBound() const { return rawRange.location + rawRange.length; }
};

struct AnnotationVisibleRange {
    QUuid anchorID;
    TextRange rawBlockRange;
    TextRange rawContentRange;
    TextRange visibleRange;
    friend bool operator==(const AnnotationVisibleRange&, const AnnotationVisibleRange&) = default;
};

struct DocumentProjection {
    QString rawMarkdown;
    QString visibleWriterText;
    QList<AnnotationVisibleRange> annotationRanges;
    QList<ProjectionSegment> segments;
};

} // namespace vorn
