#include "VornCore/Editor/EditorDocumentModel.h"

#include "VornCore/Markdown/AnnotationRangeMapper.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/SelectionMap.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"

namespace vorn {

EditorDocumentModel::EditorDocumentModel(const QString& rawMarkdown) : storedRawMarkdown_(rawMarkdown) {}

void EditorDocumentModel::flushPendingWriterText() {
    if (!pendingWriterText_)
        return;
    const WriterTextProvider provider = std::move(pendingWriterText_);
    pendingWriterText_ = nullptr;
    setRawMarkdown(provider());
}

void EditorDocumentModel::setRawMarkdown(const QString& markdown) {
    if (markdown == storedRawMarkdown_)
        return;
    storedRawMarkdown_ = markdown;
    storedProjection_.reset();
    storedVisibleWriterText_.reset();
    storedBlockDocument_.reset();
    storedHiddenSyntax_.reset();
}

const QString& EditorDocumentModel::rawMarkdown() {
    flushPendingWriterText();
    return storedRawMarkdown_;
}

void EditorDocumentModel::replaceRawMarkdown(const QString& markdown) {
    pendingWriterText_ = nullptr;
    setRawMarkdown(markdown);
}

void EditorDocumentModel::writerTextChanged(WriterTextProvider provider) {
    pendingWriterText_ = std::move(provider);
}

void EditorDocumentModel::adoptWriterSerialization(const BlockDocument& document) {
    pendingWriterText_ = nullptr;
    storedRawMarkdown_ = document.rawMarkdown;
    storedVisibleWriterText_ = document.visibleWriterText;
    storedBlockDocument_ = document;
    storedProjection_.reset();
    storedHiddenSyntax_.reset();
}

const DocumentProjection& EditorDocumentModel::projection() {
    flushPendingWriterText();
    if (!storedProjection_)
        storedProjection_ = AnnotationRangeMapper::makeProjection(storedRawMarkdown_);
    return *storedProjection_;
}

const QList<AnnotationVisibleRange>& EditorDocumentModel::annotationRangeMap() {
    return projection().annotationRanges;
}

const QString& EditorDocumentModel::visibleWriterText() {
    flushPendingWriterText();
    if (!storedVisibleWriterText_)
        storedVisibleWriterText_ = MarkdownSerializer::parse(storedRawMarkdown_).string();
    return *storedVisibleWriterText_;
}

const BlockDocument& EditorDocumentModel::blockDocument() {
    flushPendingWriterText();
    if (!storedBlockDocument_)
        storedBlockDocument_ = BlockDocument::parse(storedRawMarkdown_, visibleWriterText());
    return *storedBlockDocument_;
}

const QList<DocumentBlock>& EditorDocumentModel::blocks() {
    return blockDocument().blocks;
}

const std::vector<bool>& EditorDocumentModel::hiddenSyntaxMap() {
    flushPendingWriterText();
    if (!storedHiddenSyntax_)
        storedHiddenSyntax_ = VornInlineMarkdown::hiddenSyntax(storedRawMarkdown_);
    return *storedHiddenSyntax_;
}

std::optional<StructuralEditResult> EditorDocumentModel::perform(const BlockEdit& edit, BlockAddress at) {
    const BlockDocument document = blockDocument();
    auto result = BlockStructuralCommand::apply(edit, at, document);
    if (!result)
        return std::nullopt;
    flushPendingWriterText();
    if (result->rawMarkdown == storedRawMarkdown_)
        return std::nullopt;
    replaceRawMarkdown(result->rawMarkdown);
    return result;
}

std::optional<DocumentBlock> EditorDocumentModel::block(BlockAddress at) {
    const BlockDocument& document = blockDocument();
    const auto resolved = BlockSelectionResolver::resolve(at, document);
    if (!resolved || resolved->kind != ResolvedBlock::Kind::block)
        return std::nullopt;
    return document.blocks[resolved->value];
}

std::optional<EditorDocumentModel::OrdinalTable> EditorDocumentModel::table(BlockAddress at) {
    const BlockDocument& document = blockDocument();
    const auto resolved = BlockSelectionResolver::resolve(at, document);
    if (!resolved || resolved->kind != ResolvedBlock::Kind::block)
        return std::nullopt;
    auto parsed = BlockStructuralCommand::table(resolved->value, document);
    if (!parsed)
        return std::nullopt;
    qsizetype ordinal = 0;
    for (qsizetype i = 0; i < resolved->value; ++i) {
        if (document.blocks[i].kind.kind == BlockKind::Case::table)
            ++ordinal;
    }
    return OrdinalTable{ordinal, std::move(*parsed)};
}

qsizetype EditorDocumentModel::caretLocation(EditorMode from, EditorMode to, qsizetype location,
                                             const StyledText* writerText, bool preferAfterClosingSyntax) {
    if (from == to)
        return location;
    flushPendingWriterText();
    if (from == EditorMode::source)
        return SelectionMap::visibleOffset(storedRawMarkdown_, visibleWriterText(), location,
                                           hiddenSyntaxMap());
    if (writerText) {
        const qsizetype clamped = std::clamp<qsizetype>(location, 0, writerText->length());
        return SelectionMap::rawOffset(storedRawMarkdown_, writerText->string(), clamped,
                                       preferAfterClosingSyntax, hiddenSyntaxMap());
    }
    return std::clamp<qsizetype>(location, 0, storedRawMarkdown_.size());
}

QString EditorDocumentModel::markdownForWriterSelection(TextRange range, const StyledText& writerText) {
    const qsizetype s =
        caretLocation(EditorMode::writer, EditorMode::source, range.location, &writerText, false);
    const qsizetype e =
        caretLocation(EditorMode::writer, EditorMode::source, range.end(), &writerText, false);
    flushPendingWriterText();
    const qsizetype n = storedRawMarkdown_.size();
    const qsizetype start = std::clamp<qsizetype>(s, 0, n);
    const qsizetype end = std::min(e, n);
    TextRange raw{start, std::max(start, end) - start};
    if (selectionHasUniformInlineStyle(range, writerText))
        raw = expandingToDelimiterRuns(raw, storedRawMarkdown_);
    return storedRawMarkdown_.mid(raw.location, raw.length);
}

std::optional<QUuid> EditorDocumentModel::annotationAnchor(TextRange editRange) {
    const TextRange widened{editRange.location, std::max<qsizetype>(editRange.length, 1)};
    for (const AnnotationVisibleRange& r : annotationRangeMap()) {
        if (r.rawContentRange.overlaps(widened) || r.rawContentRange.location == editRange.location)
            return r.anchorID;
    }
    return std::nullopt;
}

std::optional<QString> EditorDocumentModel::annotationText(const QUuid& anchor) {
    for (const AnnotationVisibleRange& r : annotationRangeMap()) {
        if (r.anchorID == anchor)
            return storedRawMarkdown_.mid(r.rawContentRange.location, r.rawContentRange.length);
    }
    return std::nullopt;
}

std::optional<AnnotationEditResult> EditorDocumentModel::applyEdit(EditorMode mode, TextRange range,
                                                                   const QString& replacement) {
    if (mode == EditorMode::writer)
        return std::nullopt;
    flushPendingWriterText();
    if (range.location < 0 || range.length < 0 || range.end() > storedRawMarkdown_.size())
        return std::nullopt;
    const auto anchor = annotationAnchor(range);
    QString updated = storedRawMarkdown_;
    updated.replace(range.location, range.length, replacement);
    replaceRawMarkdown(updated);
    AnnotationEditResult result{updated, std::nullopt};
    if (anchor)
        result.annotationChange =
            AnnotationChangePayload{*anchor, annotationText(*anchor).value_or(QString())};
    return result;
}

bool EditorDocumentModel::selectionHasUniformInlineStyle(TextRange range, const StyledText& writerText) {
    if (range.length <= 0 || range.location < 0 || range.end() > writerText.length())
        return false;
    for (const QString& key : {AttributeKey::vornInlineBold, AttributeKey::vornInlineItalic,
                               AttributeKey::vornInlineStrike, AttributeKey::vornInlineCode}) {
        qsizetype position = range.location;
        while (true) {
            const QVariant value = writerText.attribute(key, position);
            if (value.typeId() != QMetaType::Bool || !value.toBool())
                break;
            const TextRange effective = writerText.effectiveRange(key, position, range);
            const qsizetype next = effective.end();
            if (next >= range.end())
                return true;
            if (next <= position)
                break;
            position = next;
        }
    }
    return false;
}

TextRange EditorDocumentModel::expandingToDelimiterRuns(TextRange range, const QString& raw) {
    auto isDelimiter = [](QChar c) { return c == u'_' || c == u'`' || c == u'~' || c == u'*'; };
    const qsizetype s = range.location;
    const qsizetype e = range.end();
    qsizetype b = s;
    while (b < e && b < raw.size() && isDelimiter(raw[b]))
        ++b;
    if (b >= e)
        return range;
    qsizetype a = e;
    while (a > b && isDelimiter(raw[a - 1]))
        --a;
    if (b == 0 || a >= raw.size())
        return range;
    const QChar f = raw[b - 1];
    if (!isDelimiter(f) || raw[a] != f)
        return range;
    qsizetype j = 0;
    while (b - 1 - j >= 0 && raw[b - 1 - j] == f)
        ++j;
    qsizetype k = 0;
    while (a + k < raw.size() && raw[a + k] == f)
        ++k;
    const qsizetype m = std::min(j, k);
    if (m <= 0)
        return range;
    const qsizetype from = std::min(b - m, s);
    const qsizetype to = std::max(a + m, e);
    return {from, to - from};
}

} // namespace vorn
