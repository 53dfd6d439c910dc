#include "VornCore/Markdown/NoteExcerptSelection.h"

#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "VornCore/Markdown/AnnotationRangeMapper.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"
#include "VornCore/Text/StyledText.h"

#include <QList>
#include <algorithm>
#include <limits>
#include <mutex>
#include <ostream>
#include <vector>

namespace vorn {

namespace {

std::mutex& parseCountLock() {
    static std::mutex lock;
    return lock;
}
std::int64_t parseCount = 0;

QList<QUuid> spanIDs(const AttributeDictionary& attributes) {
    const QVariant list = attributes.value(AttributeKey::vornAnnotationIDs);
    if (list.isValid() && list.canConvert<QList<QUuid>>())
        return list.value<QList<QUuid>>();
    const QVariant single = attributes.value(AttributeKey::vornAnnotationID);
    if (single.isValid() && single.canConvert<QUuid>())
        return {single.value<QUuid>()};
    return {};
}

void setSpanIDs(StyledText& text, const QList<QUuid>& ids, TextRange range) {
    text.addAttributes({{AttributeKey::vornAnnotationIDs, QVariant::fromValue(ids)},
                        {AttributeKey::vornAnnotationID, ids.front()}},
                       range);
}

TextRange unite(std::optional<TextRange> a, TextRange b) {
    if (!a)
        return b;
    const qsizetype start = std::min(a->location, b.location);
    return {start, std::max(a->end(), b.end()) - start};
}

// The smallest range covering every character that carries the identifier.
std::optional<TextRange> extent(const StyledText& text, const QUuid& id) {
    std::optional<TextRange> out;
    text.enumerateAttributes({0, text.length()}, [&](const AttributeDictionary& a, TextRange r) {
        if (spanIDs(a).contains(id))
            out = unite(out, r);
    });
    return out;
}

QString withFrontmatter(const QString& markdown, const StyledText& body) {
    return DocumentIdentity::frontmatterBlock(markdown).value_or(QString()) +
           MarkdownSerializer::serialize(body);
}

struct Resolved {
    StyledText styled;
    TextRange range;
};

// A body offset to the visible writer text of the projection.
qsizetype toVisible(const DocumentProjection& projection, qsizetype offset) {
    for (const ProjectionSegment& s : projection.segments)
        if (s.rawRange.location + s.rawRange.length >= offset)
            return s.visibleRange.location + std::max<qsizetype>(0, offset - s.rawRange.location);
    return projection.visibleWriterText.size();
}

// A visible offset to the styled text's string, skipping hidden syntax.
qsizetype toStyled(const QString& visible, const std::vector<bool>& hidden, const QString& styled,
                   qsizetype offset) {
    qsizetype i = 0;
    const qsizetype limit = std::min(visible.size(), std::max<qsizetype>(offset, 0));
    for (qsizetype k = 0; k < limit; ++k) {
        if (k < qsizetype(hidden.size()) && hidden[std::size_t(k)])
            continue;
        if (i < styled.size() && visible[k] == styled[i])
            ++i;
    }
    return i;
}

std::optional<Resolved> resolve(const NoteExcerptSelection& selection, const QString& markdown) {
    const qsizetype location = selection.rawRange.location, length = selection.rawRange.length;
    if (location == std::numeric_limits<qsizetype>::max() || location < 0 || length <= 0 ||
        markdown.size() < location + length)
        return std::nullopt;
    if (QStringView(markdown).mid(location, length) != selection.capturedMarkdown)
        return std::nullopt;
    const QString body = DocumentIdentity::body(markdown);
    const qsizetype frontmatterLength = markdown.size() - body.size();
    if (location < frontmatterLength)
        return std::nullopt;
    const DocumentProjection projection = AnnotationRangeMapper::makeProjection(body);
    StyledText styled = MarkdownSerializer::parse(body);
    const std::vector<bool> hidden = VornInlineMarkdown::hiddenSyntax(projection.visibleWriterText);
    const auto map = [&](qsizetype bodyOffset) {
        return toStyled(projection.visibleWriterText, hidden, styled.string(),
                        toVisible(projection, bodyOffset));
    };
    const qsizetype start = map(location - frontmatterLength);
    const qsizetype end = map(location + length - frontmatterLength);
    if (start >= end)
        return std::nullopt;
    return Resolved{std::move(styled), {start, end - start}};
}

std::optional<QUuid> spanWithExtent(const StyledText& text, TextRange range) {
    QHash<QUuid, TextRange> extents;
    QList<QUuid> order;
    text.enumerateAttributes({0, text.length()}, [&](const AttributeDictionary& a, TextRange r) {
        for (const QUuid& id : spanIDs(a)) {
            auto it = extents.find(id);
            if (it == extents.end()) {
                extents.insert(id, r);
                order.push_back(id);
            } else {
                *it = unite(*it, r);
            }
        }
    });
    for (const QUuid& id : order)
        if (extents.value(id) == range)
            return id;
    return std::nullopt;
}

const QString blockKeys[] = {AttributeKey::vornBlockType, AttributeKey::vornListPrefix,
                             AttributeKey::vornListDepth, AttributeKey::vornCodeBlock,
                             AttributeKey::vornCodeBlockLanguage};

} // namespace

NoteExcerptSelection::NoteExcerptSelection(QUuid noteID, TextRange rawRange, QString capturedMarkdown,
                                           std::optional<QString> selectedMarkdown)
    : noteID(noteID), rawRange(rawRange), capturedMarkdown(capturedMarkdown),
      selectedMarkdown(selectedMarkdown.value_or(capturedMarkdown)) {}

std::optional<QUuid> NoteExcerptSelection::existingSpanID(const QString& markdown) const {
    const std::optional<Resolved> resolved = resolve(*this, markdown);
    if (!resolved)
        return std::nullopt;
    return spanWithExtent(resolved->styled, resolved->range);
}

std::optional<QString> NoteExcerptSelection::anchor(const QString& markdown, const QUuid& spanID) const {
    std::optional<Resolved> resolved = resolve(*this, markdown);
    if (!resolved)
        return std::nullopt;
    if (spanWithExtent(resolved->styled, resolved->range) == spanID)
        return markdown;
    QList<std::pair<TextRange, QList<QUuid>>> updates;
    resolved->styled.enumerateAttributes(resolved->range, [&](const AttributeDictionary& a, TextRange r) {
        QList<QUuid> ids = spanIDs(a);
        if (!ids.contains(spanID))
            ids.push_back(spanID);
        updates.push_back({r, ids});
    });
    for (const auto& [r, ids] : updates)
        setSpanIDs(resolved->styled, ids, r);
    return withFrontmatter(markdown, resolved->styled);
}

std::optional<QString> NoteExcerptSelection::replacing(const QUuid& spanID, const QString& markdown,
                                                       const QString& replacement) {
    StyledText body = MarkdownSerializer::parse(DocumentIdentity::body(markdown));
    const std::optional<TextRange> span = extent(body, spanID);
    if (!span)
        return std::nullopt;
    QList<QUuid> carried;
    body.enumerateAttributes(*span, [&](const AttributeDictionary& a, TextRange) {
        for (const QUuid& id : spanIDs(a))
            if (!carried.contains(id))
                carried.push_back(id);
    });
    StyledText replacementText = MarkdownSerializer::parse(replacement);
    if (!replacementText.isEmpty()) {
        const AttributeDictionary first = body.attributes(span->location);
        const qsizetype lineBreak = replacementText.string().indexOf(QLatin1Char('\n'));
        const TextRange firstLine{0, lineBreak < 0 ? replacementText.length() : lineBreak + 1};
        AttributeDictionary block;
        for (const QString& key : blockKeys)
            if (first.contains(key))
                block.insert(key, first.value(key));
        if (!block.isEmpty())
            replacementText.addAttributes(block, firstLine);
        setSpanIDs(replacementText, carried, {0, replacementText.length()});
    }
    body.replaceCharacters(*span, replacementText);
    return withFrontmatter(markdown, body);
}

std::optional<QString> NoteExcerptSelection::removing(const QUuid& spanID, const QString& markdown) {
    return replacing(spanID, markdown, QString());
}

QHash<QUuid, QString> NoteExcerptSelection::markdown(const QSet<QUuid>& ids, const QString& markdown) {
    QHash<QUuid, QString> out;
    if (ids.isEmpty())
        return out;
    {
        std::lock_guard guard(parseCountLock());
        ++parseCount;
    }
    const StyledText body = MarkdownSerializer::parse(DocumentIdentity::body(markdown));
    QHash<QUuid, TextRange> extents;
    body.enumerateAttributes({0, body.length()}, [&](const AttributeDictionary& a, TextRange r) {
        for (const QUuid& id : spanIDs(a)) {
            if (!ids.contains(id))
                continue;
            auto it = extents.find(id);
            if (it == extents.end())
                extents.insert(id, r);
            else
                *it = unite(*it, r);
        }
    });
    for (auto it = extents.begin(); it != extents.end(); ++it) {
        StyledText copy = body.substring(*it);
        copy.removeAttribute(AttributeKey::vornAnnotationID, {0, copy.length()});
        copy.removeAttribute(AttributeKey::vornAnnotationIDs, {0, copy.length()});
        out.insert(it.key(), MarkdownSerializer::serialize(copy));
    }
    return out;
}

std::optional<QString> NoteExcerptSelection::markdown(const QUuid& spanID, const QString& markdown) {
    const QHash<QUuid, QString> found = NoteExcerptSelection::markdown(QSet<QUuid>{spanID}, markdown);
    const auto it = found.find(spanID);
    if (it == found.end())
        return std::nullopt;
    return *it;
}

std::int64_t NoteExcerptSelection::sourceResolutionParseCount() {
    std::lock_guard guard(parseCountLock());
    return parseCount;
}

void NoteExcerptSelection::resetSourceResolutionParseCount() {
    std::lock_guard guard(parseCountLock());
    parseCount = 0;
}

std::ostream& operator<<(std::ostream& os, const NoteExcerptSelection& s) {
    return os << "NoteExcerptSelection(" << s.noteID.toString(QUuid::WithoutBraces).toStdString() << ", "
              << s.rawRange << ", \"" << s.capturedMarkdown.toStdString() << "\")";
}

using namespace jsoncoding;

void JSONCoder<NoteExcerptSelection>::encode(const NoteExcerptSelection& v, const JSONEncoder& e,
                                             nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("noteID", v.noteID);
    out["rawRange"] = json::array({std::int64_t(v.rawRange.location), std::int64_t(v.rawRange.length)});
    w.set("capturedMarkdown", v.capturedMarkdown);
    w.set("selectedMarkdown", v.selectedMarkdown);
}

std::expected<NoteExcerptSelection, JSONError>
JSONCoder<NoteExcerptSelection>::decode(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "NoteExcerptSelection"));
    NoteExcerptSelection s;
    VORN_TRY(s.noteID, r.required<QUuid>("noteID"));
    const json* range = r.find("rawRange");
    if (!range)
        return std::unexpected(v.contains("rawRange") ? JSONError::valueNotFound("NSRange").atKey("rawRange")
                                                      : JSONError::keyNotFound("rawRange"));
    if (!range->is_array())
        return std::unexpected(JSONError::typeMismatch("NSRange", foundTypeName(*range)).atKey("rawRange"));
    if (range->size() != 2)
        return std::unexpected(
            JSONError::dataCorrupted("A range is an array of a location and a length.").atKey("rawRange"));
    qsizetype parts[2];
    for (std::size_t i = 0; i < 2; ++i) {
        auto part = ValueCoding<std::int64_t>::decode((*range)[i], d);
        if (!part)
            return std::unexpected(std::move(part.error().atIndex(i).atKey("rawRange")));
        parts[i] = qsizetype(*part);
    }
    s.rawRange = {parts[0], parts[1]};
    VORN_TRY(s.capturedMarkdown, r.required<QString>("capturedMarkdown"));
    VORN_TRY(s.selectedMarkdown, r.required<QString>("selectedMarkdown"));
    return s;
}

} // namespace vorn
