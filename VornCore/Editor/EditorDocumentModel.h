#pragma once

// The Markdown of one open note and everything the editor asks about it. The
// raw Markdown is the one source of truth; the annotation projection, the
// writer text, the block document and the hidden-syntax map are derived on
// demand and cached until the Markdown changes (equal Markdown keeps them).
//
// In writer mode the editor hands over a provider that produces the Markdown
// of its styled text; it runs at most once, when the Markdown or anything
// derived from it is next read. Editor thread only; no locking.

#include "VornCore/Markdown/BlockStructuralCommand.h"
#include "VornCore/Markdown/DocumentBlocks.h"
#include "VornCore/Markdown/EditorMode.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Text/StyledText.h"

#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace vorn {

struct AnnotationChangePayload {
    QUuid anchorID;
    QString updatedText;
    friend bool operator==(const AnnotationChangePayload&, const AnnotationChangePayload&) = default;
};

struct AnnotationEditResult {
    QString updatedRawMarkdown;
    std::optional<AnnotationChangePayload> annotationChange;
    friend bool operator==(const AnnotationEditResult&, const AnnotationEditResult&) = default;
};

class EditorDocumentModel {
public:
    using WriterTextProvider = std::function<QString()>;

    explicit EditorDocumentModel(const QString& rawMarkdown);

    const QString& rawMarkdown();
    const QString& text(EditorMode) { return rawMarkdown(); }
    void replaceRawMarkdown(const QString& markdown);
    void writerTextChanged(WriterTextProvider provider);
    bool hasPendingWriterText() const { return static_cast<bool>(pendingWriterText_); }
    void adoptWriterSerialization(const BlockDocument& document);

    const DocumentProjection& projection();
    const QList<AnnotationVisibleRange>& annotationRangeMap();
    const QString& visibleWriterText();
    const BlockDocument& blockDocument();
    const QList<DocumentBlock>& blocks();

    std::optional<StructuralEditResult> perform(const BlockEdit& edit, BlockAddress at);
    std::optional<DocumentBlock> block(BlockAddress at);
    struct OrdinalTable {
        qsizetype ordinal = 0;
        MarkdownTable table;
    };
    std::optional<OrdinalTable> table(BlockAddress at);

    qsizetype caretLocation(EditorMode from, EditorMode to, qsizetype location,
                            const StyledText* writerAttributedText, bool preferAfterClosingSyntax);
    QString markdownForWriterSelection(TextRange range, const StyledText& writerAttributedText);
    std::optional<AnnotationEditResult> applyEdit(EditorMode mode, TextRange range,
                                                  const QString& replacementText);

    static bool selectionHasUniformInlineStyle(TextRange range, const StyledText& writerText);
    static TextRange expandingToDelimiterRuns(TextRange range, const QString& raw);

private:
    void flushPendingWriterText();
    void setRawMarkdown(const QString& markdown);
    const std::vector<bool>& hiddenSyntaxMap();
    std::optional<QUuid> annotationAnchor(TextRange editRange);
    std::optional<QString> annotationText(const QUuid& anchor);

    QString storedRawMarkdown_;
    std::optional<DocumentProjection> storedProjection_;
    std::optional<QString> storedVisibleWriterText_;
    std::optional<BlockDocument> storedBlockDocument_;
    std::optional<std::vector<bool>> storedHiddenSyntax_;
    WriterTextProvider pendingWriterText_;
};

} // namespace vorn
