#pragma once

// Structural edits of a note by block, on its raw Markdown line by line:
// indent and outdent list items, insert empty paragraphs, delete, duplicate and
// move a block with its nested items, edit pipe tables, turn a block into
// another kind, and dispatch a BlockEdit to the right command.
//
// Every command takes a BlockDocument whose blocks were parsed from its
// rawMarkdown and returns the whole new Markdown with a caret. A command that
// cannot act returns the input Markdown with the selection (0, 0) (the no-op
// result); callers treat unchanged Markdown as no edit. Pure; any thread.

#include "VornCore/Markdown/BlockDocument.h"
#include "VornCore/Markdown/BlockSelection.h"
#include "VornCore/Markdown/MarkdownTable.h"

#include <optional>
#include <ostream>

namespace vorn {

enum class InsertPosition { above, below };

struct StructuralEditResult {
    QString rawMarkdown;
    TextRange selection;
    friend bool operator==(const StructuralEditResult&, const StructuralEditResult&) = default;
};

std::ostream& operator<<(std::ostream& os, const StructuralEditResult& r);

struct BlockEdit {
    enum class Kind {
        turnInto,
        insertParagraph,
        move,
        toggleKind,
        appendTableRow,
        editTable,
        indent,
        remove, // "delete"
        duplicate,
        outdent,
        insertParagraphAfter,
        toggleTask,
        unwrapAtStart,
    };
    Kind kind = Kind::indent;
    BlockKind blockKind{};                           // turnInto, toggleKind
    InsertPosition position = InsertPosition::below; // insertParagraph
    qsizetype value = 0;                             // move: steps; appendTableRow: focus column
    TableEditAction tableAction{};                   // editTable
    TableCellPosition cell{};                        // editTable

    static BlockEdit turnInto(BlockKind k) { return {Kind::turnInto, std::move(k)}; }
    static BlockEdit insertParagraph(InsertPosition p) { return {Kind::insertParagraph, {}, p}; }
    static BlockEdit move(qsizetype steps) { return {Kind::move, {}, InsertPosition::below, steps}; }
    static BlockEdit toggleKind(BlockKind k) { return {Kind::toggleKind, std::move(k)}; }
    static BlockEdit appendTableRow(qsizetype focusColumn) {
        return {Kind::appendTableRow, {}, InsertPosition::below, focusColumn};
    }
    static BlockEdit editTable(TableEditAction a, TableCellPosition at) {
        return {Kind::editTable, {}, InsertPosition::below, 0, a, at};
    }
    static BlockEdit indent() { return {Kind::indent}; }
    static BlockEdit remove() { return {Kind::remove}; }
    static BlockEdit duplicate() { return {Kind::duplicate}; }
    static BlockEdit outdent() { return {Kind::outdent}; }
    static BlockEdit insertParagraphAfter() { return {Kind::insertParagraphAfter}; }
    static BlockEdit toggleTask() { return {Kind::toggleTask}; }
    static BlockEdit unwrapAtStart() { return {Kind::unwrapAtStart}; }

    // The case and the payloads of that case.
    friend bool operator==(const BlockEdit& a, const BlockEdit& b);
};

namespace BlockStructuralCommand {

StructuralEditResult indent(qsizetype blockAt, const BlockDocument& document);
StructuralEditResult outdent(qsizetype blockAt, const BlockDocument& document);
StructuralEditResult insertParagraph(InsertPosition position, qsizetype relativeTo,
                                     const BlockDocument& document);
// After the whole list for a list item.
StructuralEditResult insertParagraphAfterBlock(qsizetype at, const BlockDocument& document);
StructuralEditResult remove(qsizetype blockAt, const BlockDocument& document);
StructuralEditResult duplicate(qsizetype blockAt, const BlockDocument& document);
StructuralEditResult moveDown(qsizetype blockAt, const BlockDocument& document);
StructuralEditResult moveUp(qsizetype blockAt, const BlockDocument& document);
StructuralEditResult reorder(qsizetype blockAt, qsizetype steps, const BlockDocument& document);

std::optional<MarkdownTable> table(qsizetype at, const BlockDocument& document);
StructuralEditResult editTable(TableEditAction action, TableCellPosition at, qsizetype blockAt,
                               const BlockDocument& document);
StructuralEditResult replaceTable(qsizetype blockAt, const MarkdownTable& table, TableCellPosition focus,
                                  const BlockDocument& document);
StructuralEditResult appendTableRow(qsizetype blockAt, qsizetype focusColumn, const BlockDocument& document);

StructuralEditResult turnInto(const BlockKind& kind, qsizetype blockAt, const BlockDocument& document);
// Resolves the address and dispatches; nothing when the edit has no meaning there.
std::optional<StructuralEditResult> apply(const BlockEdit& edit, BlockAddress at,
                                          const BlockDocument& document);

// Line operations shared by the commands. Lines are split at line feeds; an
// empty text is one empty line.
namespace detail {
QStringList splitLines(const QString& text);
qsizetype lineStartOffset(qsizetype line, qsizetype plus, const QStringList& lines);
std::pair<QString, QString> splitLeadingIndent(const QString& line);
qsizetype contentStartOffset(const QString& line);
std::optional<qint64> orderedListNumber(const QString& line);
void shiftIndentation(QStringList& lines, qsizetype from, qsizetype to, int delta);
bool isBlankLine(const QString& line); // only spaces and tabs
void replaceLines(QStringList& lines, qsizetype from, qsizetype to, const QStringList& with);
StructuralEditResult noOp(const BlockDocument& document);
// Lines [first line of the subtree, end line of the subtree).
std::pair<qsizetype, qsizetype> subtreeLines(qsizetype index, const QList<DocumentBlock>& blocks);
} // namespace detail

} // namespace BlockStructuralCommand

} // namespace vorn
