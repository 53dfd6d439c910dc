#include "VornCore/Document/NoteNode.h"

#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Vault/NoteNaming.h"

#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <array>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

namespace {

bool isSpaceOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

QString trimmedSpacesAndTabs(const QString& s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && isSpaceOrTab(s[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

QString trimmedQuotes(const QString& s) {
    qsizetype begin = 0, end = s.size();
    auto quote = [](QChar c) { return c == u'"' || c == u'\''; };
    while (begin < end && quote(s[begin]))
        ++begin;
    while (end > begin && quote(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

// Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separators.
bool isLineBreak(QChar c) {
    char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList splitAtLineBreaks(const QString& s) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isLineBreak(s[i])) {
            lines.push_back(s.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.push_back(s.mid(start));
    return lines;
}

QString titleByRules(const QString& title) {
    return NoteNode::sanitizeTitle(title.isEmpty() ? "Untitled" : title);
}

} // namespace

QString pathStem(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    qsizetype slash = p.lastIndexOf(u'/');
    QString last = slash >= 0 && p.size() > 1 ? p.mid(slash + 1) : p;
    qsizetype dot = last.lastIndexOf(u'.');
    if (dot > 0)
        last.truncate(dot);
    return last;
}

NoteNode NoteNode::make(const QUuid& id, const QString& title, const Rect& bounds,
                        std::optional<Point> position) {
    NoteNode n;
    n.id = id;
    n.title = titleByRules(title);
    n.bounds = bounds;
    n.position = position ? *position : bounds.center();
    n.createdAt = Date::now();
    n.modifiedAt = n.createdAt;
    return n;
}

NoteNode NoteNode::fromRef(const QString& ref, const Rect& bounds) {
    NoteNode n = make(QUuid::createUuid(), pathStem(ref), bounds);
    n.ref = ref;
    return n;
}

NoteNode NoteNode::portal(const QString& title, const std::optional<QString>& subcanvasRef,
                          const Rect& bounds) {
    NoteNode n = make(QUuid::createUuid(), title, bounds);
    n.kind = CanvasNodeKind::portal;
    n.subcanvasRef = subcanvasRef;
    n.normalizePortalInvariants();
    return n;
}

NodeAppearance NoteNode::appearance() const {
    // Exact match against the raw values, without converting the stored text.
    const auto& raws = RawEnum<NodeAppearance>::rawValues;
    for (std::size_t i = 0; i < raws.size(); ++i)
        if (appearanceRawValue == QLatin1StringView(raws[i].data(), static_cast<qsizetype>(raws[i].size())))
            return static_cast<NodeAppearance>(i);
    return NodeAppearance::card;
}

void NoteNode::setAppearance(NodeAppearance a) {
    appearanceRawValue = QString::fromLatin1(rawValue(a));
}

QString NoteNode::displayTitle() const {
    if (kind != CanvasNodeKind::portal && ref && !ref->isEmpty())
        return pathStem(*ref);
    return title;
}

void NoteNode::normalizePortalInvariants() {
    if (subcanvasRef) {
        kind = CanvasNodeKind::portal;
        ref.reset();
        noteId.reset();
        contentFingerprint.reset();
        markdownContent.clear();
        tags.clear();
        links.clear();
        isBrokenRef = false;
    } else {
        kind = CanvasNodeKind::note;
    }
}

NoteNode NoteNode::keepingNoteContent(const NoteNode& local) const {
    if (kind != CanvasNodeKind::note || !ref || id != local.id || !local.ref)
        return *this;
    NoteNode result = *this;
    result.markdownContent = local.markdownContent;
    result.contentFingerprint = local.contentFingerprint;
    result.isAwaitingSync = local.isAwaitingSync;
    result.isBrokenRef = local.isBrokenRef;
    auto placeholder = parseUUID(ref->toStdString());
    bool localIsPath = !parseUUID(local.ref->toStdString());
    if (placeholder && localIsPath && (!noteId || *noteId == *placeholder))
        result.ref = local.ref;
    return result;
}

void NoteNode::parseYAMLFrontmatter() {
    QStringList lines = splitAtLineBreaks(markdownContent);
    if (lines.isEmpty() || lines.front() != QStringLiteral("---")) {
        tags.clear();
        return;
    }
    qsizetype close = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i] == QStringLiteral("---")) {
            close = i;
            break;
        }
    }
    if (close < 0) {
        tags.clear();
        return;
    }
    for (qsizetype i = 1; i < close; ++i) {
        QString line = trimmedSpacesAndTabs(lines[i]);
        if (!line.startsWith(QStringLiteral("tags:")))
            continue;
        QString rest = trimmedSpacesAndTabs(line.mid(5));
        if (!rest.startsWith(u'[') || !rest.endsWith(u']') || rest.size() < 2)
            return;
        QStringList parsed;
        for (const QString& piece : rest.mid(1, rest.size() - 2).split(u',')) {
            QString tag = trimmedQuotes(trimmedSpacesAndTabs(piece));
            if (!tag.isEmpty())
                parsed.push_back(tag);
        }
        tags = parsed;
        return;
    }
}

QString NoteNode::generateYAMLFrontmatter() const {
    if (tags.isEmpty())
        return {};
    QStringList quoted;
    for (const auto& t : tags)
        quoted.push_back(u'"' + t + u'"');
    return QStringLiteral("---\ntags: [") + quoted.join(QStringLiteral(", ")) + QStringLiteral("]\n---\n");
}

QString NoteNode::markdownBody() const {
    return DocumentIdentity::body(markdownContent);
}

void NoteNode::addLink(const QString& link) {
    if (!links.contains(link))
        links.push_back(link);
}

void NoteNode::removeLink(const QString& link) {
    links.removeAll(link);
}

void NoteNode::removeLinks(const QStringList& linksToDelete) {
    links.removeIf([&](const QString& l) { return linksToDelete.contains(l); });
}

QString NoteNode::sanitizeTitle(const QString& title) {
    return NoteNaming::fileNameForm(title);
}

NoteNode NoteNode::updateBounds(Point delta) {
    bounds = bounds.offsetBy(delta.x, delta.y);
    position += delta;
    return *this;
}

NoteNode NoteNode::withBounds(const Rect& r) const {
    NoteNode n = *this;
    n.bounds = r;
    n.position = r.center();
    return n;
}

namespace {

// Keys in sorted order, so that a stream writes them without reordering.
template <class Out>
void encodeNoteNode(const NoteNode& n, const JSONEncoder& e, Out& out) {
    ObjectWriter w(out, e);
    const bool portal = n.kind == CanvasNodeKind::portal;
    w.set("appearance", n.appearanceRawValue);
    w.set("bounds", n.bounds);
    if (!portal)
        w.setIfPresent("contentFingerprint", n.contentFingerprint);
    w.set("createdAt", n.createdAt);
    if (n.fontSize != 17)
        w.set("fontSize", n.fontSize);
    w.setIfPresent("glyphSize", n.glyphSize);
    w.set("id", n.id);
    w.set("isBrokenRef", n.isBrokenRef);
    if (n.isResizeLocked)
        w.set("isResizeLocked", true);
    w.set("kind", n.kind);
    w.set("links", portal ? QStringList() : n.links);
    if (!portal && !n.ref)
        w.set("markdownContent", n.markdownContent);
    w.set("modifiedAt", n.modifiedAt);
    if (!portal)
        w.setIfPresent("noteId", n.noteId);
    w.set("position", n.position);
    if (!portal)
        w.setIfPresent("ref", n.ref);
    if (portal)
        w.setIfPresent("subcanvasRef", n.subcanvasRef);
    w.set("tags", portal ? QStringList() : n.tags);
    if (portal || !n.ref)
        w.set("title", n.title);
    w.set("titleGap", n.titleGap);
}

// The stored appearance text. One of the raw values (nearly every node's)
// is a copy of a string made once, so that reading a node allocates no text
// for it; anything else reads as any optional text does.
template <class Json>
std::expected<QString, JSONError> decodeAppearanceText(const BasicObjectReader<Json>& r) {
    static const std::array<QString, RawEnum<NodeAppearance>::rawValues.size()> shared = [] {
        std::array<QString, RawEnum<NodeAppearance>::rawValues.size()> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = QString::fromLatin1(rawValue(static_cast<NodeAppearance>(i)));
        return texts;
    }();
    if (const Json* v = r.find("appearance"); v && v->is_string())
        if (const auto known = fromRawValue<NodeAppearance>(textOf(*v)))
            return shared[static_cast<std::size_t>(*known)];
    return r.template optional<QString>("appearance", QStringLiteral("card"));
}

template <class Json>
std::expected<NoteNode, JSONError> decodeNoteNode(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "NoteNode"));
    NoteNode n;
    VORN_TRY(n.id, r.template required<QUuid>("id"));
    VORN_TRY(n.kind, r.template optional<CanvasNodeKind>("kind", CanvasNodeKind::note));
    VORN_TRY(n.appearanceRawValue, decodeAppearanceText(r));
    VORN_TRY(n.bounds, r.template required<Rect>("bounds"));
    VORN_TRY(n.position, r.template required<Point>("position"));
    VORN_TRY(n.createdAt, r.template required<Date>("createdAt"));
    VORN_TRY(n.modifiedAt, r.template required<Date>("modifiedAt"));
    VORN_TRY(std::optional<QString> content, r.template optional<QString>("content"));
    VORN_TRY(std::optional<QString> markdown, r.template optional<QString>("markdownContent"));
    n.markdownContent = markdown ? *markdown : content.value_or(QString());
    VORN_TRY(n.tags, r.template optional<QStringList>("tags", QStringList()));
    VORN_TRY(n.links, r.template optional<QStringList>("links", QStringList()));
    VORN_TRY(n.ref, r.template optional<QString>("ref"));
    VORN_TRY(n.noteId, r.template optional<QUuid>("noteId"));
    VORN_TRY(n.contentFingerprint, r.template optional<QString>("contentFingerprint"));
    VORN_TRY(n.subcanvasRef, r.template optional<QString>("subcanvasRef"));
    VORN_TRY(n.isBrokenRef, r.template optional<bool>("isBrokenRef", false));
    VORN_TRY(n.isResizeLocked, r.template optional<bool>("isResizeLocked", false));
    VORN_TRY(n.fontSize, r.template optional<double>("fontSize", 17.0));
    VORN_TRY(n.glyphSize, r.template optional<double>("glyphSize"));
    VORN_TRY(n.titleGap, r.template optional<double>("titleGap", 8.0));
    VORN_TRY(std::optional<QString> title, r.template optional<QString>("title"));
    if (title)
        n.title = *title;
    else if (n.ref && !n.ref->isEmpty())
        n.title = pathStem(*n.ref);
    else
        n.title = QStringLiteral("Untitled");
    n.createdFromFileDrop = false;
    n.isAwaitingSync = false;
    n.normalizePortalInvariants();
    return n;
}

} // namespace

VORN_DEFINE_STREAMED_JSON_CODER(NoteNode, encodeNoteNode, decodeNoteNode)

std::ostream& operator<<(std::ostream& os, const NoteNode& node) {
    auto text = JSONCodingService().compactEncoder().encode(node);
    os << (text ? *text : text.error().message());
    if (node.createdFromFileDrop || node.isAwaitingSync)
        os << " createdFromFileDrop=" << node.createdFromFileDrop
           << " isAwaitingSync=" << node.isAwaitingSync;
    return os;
}

} // namespace vorn
