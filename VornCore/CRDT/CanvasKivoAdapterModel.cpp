#include "VornCore/Base/UUIDText.h"
#include "VornCore/CRDT/CanvasKivoAdapter.h"
#include "VornCore/JSON/RawEnum.h"

#include <QTextBoundaryFinder>
#include <cmath>

namespace vorn::CanvasKivoAdapter {

namespace {

constexpr qsizetype kContentPreviewCharacters = 512;

QString modelMapRawText(auto value) {
    return QString::fromLatin1(rawValue(value));
}

template <class E>
std::optional<E> modelMapParse(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return fromRawValue<E>(text->toStdString());
}

std::optional<QUuid> modelMapParseUUID(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return UUIDText::parse(*text);
}

std::optional<QString> modelMapUUIDText(const std::optional<QUuid>& id) {
    if (!id)
        return std::nullopt;
    return UUIDText::upperCase(*id);
}

// The first `count` extended grapheme clusters of the text.
QString modelMapLeadingGraphemes(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

} // namespace

CanvasKivoPayload bootstrapCanvasRoot(const QString& workspaceId, const QString& canvasLogicalId,
                                      const QString& canonicalCanvasPath, const QString& title) {
    return CanvasKivoPayload::empty(workspaceId, canvasLogicalId, canonicalCanvasPath, title);
}

void applyViewport(double zoomScale, Size panOffset, CanvasKivoPayload& payload) {
    payload.viewport = {zoomScale, panOffset.width, panOffset.height};
}

Viewport readViewport(const CanvasKivoPayload& payload) {
    return {payload.viewport.zoomScale, Size{payload.viewport.panX, payload.viewport.panY}};
}

std::optional<QString> contentPreview(const NoteNode& node) {
    if (node.kind != CanvasNodeKind::note || node.ref || node.markdownContent.isEmpty())
        return std::nullopt;
    return modelMapLeadingGraphemes(node.markdownContent, kContentPreviewCharacters);
}

NodePayload nodePayload(const NoteNode& original) {
    NoteNode node = original;
    node.normalizePortalInvariants();
    const bool isNote = node.kind == CanvasNodeKind::note;
    NodePayload p;
    p.id = UUIDText::upperCase(node.id);
    p.kind = isNote ? QStringLiteral("note") : QStringLiteral("portal");
    p.appearance = node.appearanceRawValue;
    p.isResizeLocked = node.isResizeLocked;
    p.titleGap = node.titleGap;
    p.glyphSize = node.glyphSize;
    if (node.fontSize != 17.0)
        p.fontSize = node.fontSize;
    p.title = node.title;
    p.bounds = {node.bounds.origin.x, node.bounds.origin.y, node.bounds.size.width, node.bounds.size.height};
    p.position = {node.position.x, node.position.y};
    if (isNote) {
        if (node.noteId) {
            p.ref = node.noteId->toString(QUuid::WithoutBraces).toLower();
            p.noteId = UUIDText::upperCase(*node.noteId);
        }
        p.contentFingerprint = node.contentFingerprint;
        p.tags = node.tags;
        p.links = node.links;
        p.isBrokenLink = node.isBrokenRef;
    } else {
        p.subcanvasRef = node.subcanvasRef;
    }
    p.createdAtMs = node.createdAt.truncatedUnixMilliseconds();
    p.modifiedAtMs = node.modifiedAt.truncatedUnixMilliseconds();
    p.createdFromFileDrop = node.createdFromFileDrop;
    p.contentPreview = contentPreview(node);
    // A node backed by a file carries no text: the file is the content.
    if (isNote && !node.ref) {
        p.content = node.markdownContent;
        p.markdownContent = node.markdownContent;
    }
    return p;
}

std::optional<NoteNode> noteNode(const NodePayload& p, const std::map<QUuid, QString>& notePaths) {
    auto id = UUIDText::parse(p.id);
    if (!id)
        return std::nullopt;
    NoteNode n;
    n.id = *id;
    n.isAwaitingSync = false;
    n.title = NoteNode::sanitizeTitle(p.title.isEmpty() ? QStringLiteral("Untitled") : p.title);
    n.bounds = Rect(p.bounds.x, p.bounds.y, p.bounds.width, p.bounds.height);
    n.position = {p.position.x, p.position.y};
    n.kind = p.kind == u"portal" ? CanvasNodeKind::portal : CanvasNodeKind::note;
    n.appearanceRawValue = p.appearance;
    n.isResizeLocked = p.isResizeLocked;
    n.titleGap = p.titleGap;
    n.glyphSize = p.glyphSize;
    n.fontSize = p.fontSize.value_or(17.0);
    n.noteId = modelMapParseUUID(p.ref);
    if (!n.noteId)
        n.noteId = modelMapParseUUID(p.noteId);
    if (auto path = n.noteId ? notePaths.find(*n.noteId) : notePaths.end(); path != notePaths.end())
        n.ref = path->second;
    else
        n.ref = p.ref;
    n.contentFingerprint = p.contentFingerprint;
    n.subcanvasRef = p.subcanvasRef;
    n.tags = p.tags;
    n.links = p.links;
    n.createdFromFileDrop = p.createdFromFileDrop;
    n.isBrokenRef = p.isBrokenLink;
    n.createdAt = Date::fromUnixMilliseconds(p.createdAtMs);
    n.modifiedAt = Date::fromUnixMilliseconds(p.modifiedAtMs);
    if (p.ref)
        n.markdownContent.clear();
    else
        n.markdownContent = p.markdownContent.value_or(p.content.value_or(QString()));
    // The portal rule decides by the payload's subcanvasRef, as written.
    n.normalizePortalInvariants();
    return n;
}

LinkPayload linkPayload(const Link& l) {
    LinkPayload p;
    p.id = UUIDText::upperCase(l.id);
    p.sourceNodeID = UUIDText::upperCase(l.sourceNodeID);
    p.targetNodeID = l.targetNodeID ? UUIDText::upperCase(*l.targetNodeID) : QString();
    if (l.direction)
        p.direction = modelMapRawText(*l.direction);
    p.color = l.color;
    p.controlPointOffset = {l.controlPointOffset.width, l.controlPointOffset.height};
    p.strokeColor = {l.strokeColorRed, l.strokeColorGreen, l.strokeColorBlue, l.strokeColorAlpha};
    p.strokeColorRole = modelMapRawText(l.strokeColorRole);
    p.createdAtMs = l.createdAt.truncatedUnixMilliseconds();
    p.type = modelMapRawText(l.type);
    if (l.targetPosition)
        p.targetPosition = PointPayload{l.targetPosition->x, l.targetPosition->y};
    p.targetAnchorID = modelMapUUIDText(l.targetAnchorID);
    p.targetMarkID = modelMapUUIDText(l.targetMarkID);
    p.style = l.style;
    p.label = l.label;
    p.labelOverrideVersion = l.labelOverrideVersion;
    p.detachedSentence = l.detachedSentence;
    return p;
}

std::optional<Link> link(const LinkPayload& p) {
    auto id = UUIDText::parse(p.id);
    auto source = UUIDText::parse(p.sourceNodeID);
    if (!id || !source)
        return std::nullopt;
    Link l;
    l.id = *id;
    l.sourceNodeID = *source;
    l.targetNodeID = UUIDText::parse(p.targetNodeID);
    if (p.targetPosition)
        l.targetPosition = Point{p.targetPosition->x, p.targetPosition->y};
    l.targetAnchorID = modelMapParseUUID(p.targetAnchorID);
    l.targetMarkID = modelMapParseUUID(p.targetMarkID);
    l.type =
        modelMapParse<LinkType>(p.type).value_or(l.targetNodeID ? LinkType::interfile : LinkType::dangling);
    l.strokeColorRed = p.strokeColor.r;
    l.strokeColorGreen = p.strokeColor.g;
    l.strokeColorBlue = p.strokeColor.b;
    l.strokeColorAlpha = p.strokeColor.a;
    l.strokeColorRole = modelMapParse<LinkStrokeColorRole>(p.strokeColorRole)
                            .value_or(Link::inferredStrokeColorRole(p.strokeColor.r, p.strokeColor.g,
                                                                    p.strokeColor.b, p.strokeColor.a));
    l.style = p.style ? *p.style : LinkStyle::defaultFor(l.type);
    if ((l.style.sourceArrow || l.style.targetArrow) &&
        (l.style.arrowheadStyle == ArrowheadStyle::none || l.style.arrowheadStyle == ArrowheadStyle::arrow))
        l.style.arrowheadStyle = ArrowheadStyle::arrow;
    l.direction = std::nullopt;
    if (auto direction = modelMapParse<LinkDirection>(p.direction))
        l.applyDirection(*direction);
    l.color = std::nullopt;
    if (p.color) {
        if (auto parsed = Link::visualUIColor(*p.color))
            l.applyVisualColor(*p.color, *parsed);
    }
    l.createdAt = Date::fromUnixMilliseconds(p.createdAtMs);
    l.controlPointOffset = {p.controlPointOffset.width, p.controlPointOffset.height};
    l.detachedSentence = p.detachedSentence;
    l.label = Link::migratedLabelOverride(p.label, p.labelOverrideVersion);
    l.labelOverrideVersion =
        p.labelOverrideVersion && *p.labelOverrideVersion >= 2 ? *p.labelOverrideVersion : 1;
    return l;
}

DiagramPrimitivePayload diagramPrimitivePayload(const DiagramPrimitive& d) {
    DiagramPrimitivePayload p;
    p.id = UUIDText::upperCase(d.id);
    p.kind = d.kind == DiagramPrimitiveKind::group ? QStringLiteral("group") : QStringLiteral("line");
    p.title = d.title;
    p.bounds = {d.bounds.origin.x, d.bounds.origin.y, std::abs(d.bounds.size.width),
                std::abs(d.bounds.size.height)};
    if (d.startPoint)
        p.startPoint = PointPayload{d.startPoint->x, d.startPoint->y};
    if (d.endPoint)
        p.endPoint = PointPayload{d.endPoint->x, d.endPoint->y};
    p.color = d.color;
    p.lineStyle = modelMapRawText(d.lineStyle);
    p.strokeWidth = d.strokeWidth;
    p.fillOpacity = d.fillOpacity;
    p.arrowheadStyle = modelMapRawText(d.arrowheadStyle);
    p.sourceArrow = d.sourceArrow;
    p.targetArrow = d.targetArrow;
    p.savedRelation = d.savedRelation;
    p.createdAtMs = d.createdAt.truncatedUnixMilliseconds();
    p.modifiedAtMs = d.modifiedAt.truncatedUnixMilliseconds();
    return p;
}

std::optional<DiagramPrimitive> diagramPrimitive(const DiagramPrimitivePayload& p) {
    auto id = UUIDText::parse(p.id);
    auto kind = modelMapParse<DiagramPrimitiveKind>(p.kind);
    auto lineStyle = modelMapParse<LineStyle>(p.lineStyle);
    if (!id || !kind || !lineStyle)
        return std::nullopt;
    DiagramPrimitive d;
    d.id = *id;
    d.kind = *kind;
    d.lineStyle = *lineStyle;
    d.title = p.title;
    d.bounds = Rect(p.bounds.x, p.bounds.y, p.bounds.width, p.bounds.height);
    if (p.startPoint)
        d.startPoint = Point{p.startPoint->x, p.startPoint->y};
    if (p.endPoint)
        d.endPoint = Point{p.endPoint->x, p.endPoint->y};
    d.color = p.color;
    d.strokeWidth = p.strokeWidth;
    d.fillOpacity = p.fillOpacity;
    d.savedRelation = p.savedRelation;
    d.arrowheadStyle = modelMapParse<ArrowheadStyle>(p.arrowheadStyle).value_or(ArrowheadStyle::none);
    d.sourceArrow = p.sourceArrow.value_or(false);
    d.targetArrow = p.targetArrow.value_or(false);
    d.createdAt = Date::fromUnixMilliseconds(p.createdAtMs);
    d.modifiedAt = Date::fromUnixMilliseconds(p.modifiedAtMs);
    return d;
}

void applyCanvasValuesToDoc(const std::vector<NoteNode>& nodes, const std::vector<Link>& links,
                            const std::vector<DiagramPrimitive>& diagramPrimitives, double zoomScale,
                            Size panOffset, const std::vector<InkStroke>& inkStrokes,
                            const std::vector<Excerpt>& annotationAnchors, const CanvasMarks& marks,
                            CanvasKivoPayload& payload) {
    auto writeAll = [&](auto& map, const auto& elements, auto convert) {
        map.clear();
        for (const auto& element : elements) {
            const QString key = UUIDText::upperCase(element.id);
            payload.tombstones.erase(key);
            map.insert_or_assign(key, convert(element));
            payload.meta.updatedAtMs = canvasPayloadNowMs();
        }
    };
    writeAll(payload.nodes, nodes, [](const NoteNode& n) { return nodePayload(n); });
    writeAll(payload.links, links, [](const Link& l) { return linkPayload(l); });
    writeAll(payload.diagramPrimitives, diagramPrimitives,
             [](const DiagramPrimitive& d) { return diagramPrimitivePayload(d); });
    applyViewport(zoomScale, panOffset, payload);
    payload.strokes.clear();
    payload.strokeOrder.clear();
    for (const InkStroke& stroke : inkStrokes) {
        payload.strokes.insert_or_assign(stroke.id, strokePayload(stroke));
        payload.strokeOrder.push_back(stroke.id);
    }
    payload.excerptSchemaVersion = 1;
    payload.excerpts.clear();
    for (const Excerpt& excerpt : annotationAnchors)
        payload.excerpts.insert_or_assign(UUIDText::upperCase(excerpt.id), excerpt);
    applyCanvasMarks(marks, payload);
    payload.meta.updatedAtMs = canvasPayloadNowMs();
}

BuiltCanvasState buildCanvasStateFromDoc(const CanvasKivoPayload& payload,
                                         const std::map<QUuid, QString>& notePaths) {
    BuiltCanvasState out;
    for (const auto& [key, value] : payload.nodes) {
        if (auto n = noteNode(value, notePaths))
            out.nodes.push_back(std::move(*n));
    }
    for (const auto& [key, value] : payload.links) {
        if (auto l = link(value))
            out.links.push_back(std::move(*l));
    }
    for (const auto& [key, value] : payload.diagramPrimitives) {
        if (auto d = diagramPrimitive(value))
            out.diagramPrimitives.push_back(std::move(*d));
    }
    out.inkSync = inkSync(payload);
    out.marks = canvasMarks(payload);
    out.zoomScale = payload.viewport.zoomScale;
    out.panOffset = {payload.viewport.panX, payload.viewport.panY};
    return out;
}

} // namespace vorn::CanvasKivoAdapter
