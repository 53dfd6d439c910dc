#include "VornCore/Canvas/Ink/OCRContext.h"

#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Text/TextTrimming.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr int linkedLimit = 1200;
constexpr int neighbourLimit = 200;
constexpr int maxNeighbours = 5;
constexpr double nearbyRadius = 200;

// The first `limit` grapheme clusters, or nothing when the text is not longer.
std::optional<QString> prefixOfGraphemes(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == limit)
            cut = finder.position();
        if (count > limit)
            return text.left(cut);
    }
    return std::nullopt;
}

const NoteNode* nodeWithID(const std::vector<NoteNode>& nodes, const QUuid& id) {
    const auto found = std::ranges::find(nodes, id, &NoteNode::id);
    return found == nodes.end() ? nullptr : &*found;
}

OCRContextNodeSnippet entry(const NoteNode& node, int limit) {
    return {node.displayTitle(), OCRContextService::nodeSnippet(node, limit)};
}

OCRContextNodeSnippet linkedEntry(const NoteNode& node) {
    OCRContextNodeSnippet e = entry(node, linkedLimit);
    if (e.snippet.isEmpty())
        e.snippet = QStringLiteral("(empty)");
    return e;
}

QString nodeLine(const OCRContextNodeSnippet& e) {
    QString snippet = e.snippet;
    snippet.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("- \"") + e.title + QStringLiteral("\": ") + snippet;
}

} // namespace

QString OCRContextService::nodeSnippet(const NoteNode& node, int limit) {
    const QString text = text::trimmingWhitespaceAndNewlines(DocumentIdentity::body(node.markdownContent));
    if (const auto prefix = prefixOfGraphemes(text, limit))
        return *prefix + QChar(0x2026);
    if (!text.isEmpty())
        return text;
    return node.title;
}

QStringList OCRContextService::wikilinkNames(const QString& markdown) {
    static const QRegularExpression pattern(QStringLiteral("\\[\\[([^\\]]+)\\]\\]"));
    QStringList names;
    if (!pattern.isValid())
        return names;
    for (auto it = pattern.globalMatch(markdown); it.hasNext();) {
        const QString name = text::trimmingWhitespaceAndNewlines(it.next().captured(1));
        if (!name.isEmpty())
            names.push_back(name);
    }
    return names;
}

OCRContext OCRContextService::buildContext(const std::vector<NoteNode>& nodes,
                                           const std::map<QString, NoteNode>& nodeMap,
                                           const std::vector<Link>& links,
                                           const std::vector<Excerpt>& annotationAnchors,
                                           const Rect& captureRect, const OCRContextHint& hint,
                                           const std::vector<QStringList>& visionCandidates) {
    OCRContext context;
    context.visionCandidates = visionCandidates;
    const Point center{captureRect.midX(), captureRect.midY()};
    QSet<QUuid> excluded;

    const auto takeLinked = [&](const NoteNode& node) {
        context.linkedNode = linkedEntry(node);
        excluded.insert(node.id);
        QSet<QUuid> resolved;
        for (const QString& name : wikilinkNames(node.markdownContent)) {
            if (context.wikilinkedNodes.size() >= std::size_t(maxNeighbours))
                break;
            const QString key = name.toLower();
            const NoteNode* candidate = nullptr;
            if (const auto found = nodeMap.find(key); found != nodeMap.end())
                candidate = &found->second;
            else
                for (const NoteNode& n : nodes)
                    if (n.displayTitle().toLower() == key || n.title.toLower() == key) {
                        candidate = &n;
                        break;
                    }
            if (!candidate || candidate->id == node.id || resolved.contains(candidate->id))
                continue;
            resolved.insert(candidate->id);
            context.wikilinkedNodes.push_back(entry(*candidate, neighbourLimit));
            excluded.insert(candidate->id);
        }
    };

    if (const auto* annotation = std::get_if<OCRContextHint::Annotation>(&hint.value)) {
        const auto anchor = std::ranges::find(annotationAnchors, annotation->anchorID, &Excerpt::id);
        if (anchor != annotationAnchors.end() && anchor->linkedNodeID) {
            if (const NoteNode* node = nodeWithID(nodes, *anchor->linkedNodeID)) {
                takeLinked(*node);
                if (!anchor->ocrText.isEmpty())
                    context.existingAnnotationText = anchor->ocrText;
            }
        }
    } else if (const auto* label = std::get_if<OCRContextHint::LinkLabel>(&hint.value)) {
        const auto link = std::ranges::find(links, label->linkID, &Link::id);
        if (link != links.end()) {
            const NoteNode* source = nodeWithID(nodes, link->sourceNodeID);
            if (source)
                takeLinked(*source);
            if (link->targetNodeID)
                if (const NoteNode* target = nodeWithID(nodes, *link->targetNodeID)) {
                    excluded.insert(target->id);
                    if (!source)
                        context.linkedNode = linkedEntry(*target);
                }
        }
    } else if (const auto* append = std::get_if<OCRContextHint::AppendToNode>(&hint.value)) {
        if (const NoteNode* node = nodeWithID(nodes, append->nodeID))
            takeLinked(*node);
    }

    std::vector<std::pair<double, const NoteNode*>> near;
    for (const NoteNode& n : nodes) {
        if (excluded.contains(n.id))
            continue;
        const double d = std::hypot(n.position.x - center.x, n.position.y - center.y);
        if (d <= nearbyRadius)
            near.emplace_back(d, &n);
    }
    std::ranges::stable_sort(near, {}, &std::pair<double, const NoteNode*>::first);
    for (std::size_t i = 0; i < near.size() && i < std::size_t(maxNeighbours); ++i)
        context.nearbyNodes.push_back(entry(*near[i].second, neighbourLimit));
    return context;
}

nlohmann::json OCRContext::encodableDict() const {
    const auto node = [](const OCRContextNodeSnippet& e) {
        return nlohmann::json{{"title", e.title.toStdString()}, {"snippet", e.snippet.toStdString()}};
    };
    const auto list = [&](const std::vector<OCRContextNodeSnippet>& entries) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& e : entries)
            out.push_back(node(e));
        return out;
    };
    nlohmann::json dict = nlohmann::json::object();
    dict["wikilinkedNodes"] = list(wikilinkedNodes);
    dict["nearbyNodes"] = list(nearbyNodes);
    if (linkedNode)
        dict["linkedNode"] = node(*linkedNode);
    if (existingAnnotationText)
        dict["existingAnnotationText"] = existingAnnotationText->toStdString();
    if (!visionCandidates.empty()) {
        nlohmann::json lines = nlohmann::json::array();
        for (const QStringList& line : visionCandidates) {
            nlohmann::json readings = nlohmann::json::array();
            for (const QString& reading : line)
                readings.push_back(reading.toStdString());
            lines.push_back(std::move(readings));
        }
        dict["visionCandidates"] = std::move(lines);
    }
    return dict;
}

QString OCRContext::promptSection() const {
    QStringList sections;
    if (linkedNode)
        sections.push_back(QStringLiteral("Primary linked node — title: \"") + linkedNode->title +
                           QStringLiteral("\"\nContent excerpt:\n") + linkedNode->snippet);
    const auto nodeSection = [&](const QString& heading, const std::vector<OCRContextNodeSnippet>& entries) {
        QStringList lines;
        for (const auto& e : entries)
            lines.push_back(nodeLine(e));
        sections.push_back(heading + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    };
    if (!wikilinkedNodes.empty())
        nodeSection(QStringLiteral("Nodes referenced via wikilinks from the primary node:"), wikilinkedNodes);
    if (!nearbyNodes.empty())
        nodeSection(QStringLiteral("Spatially nearby nodes on the canvas:"), nearbyNodes);
    if (existingAnnotationText && !existingAnnotationText->isEmpty())
        sections.push_back(QStringLiteral("Previous OCR text for this annotation (may be stale):\n") +
                           *existingAnnotationText);
    if (!visionCandidates.empty()) {
        QStringList lines;
        for (std::size_t i = 0; i < visionCandidates.size(); ++i) {
            QStringList quoted;
            for (const QString& reading : visionCandidates[i])
                quoted.push_back(QLatin1Char('"') + reading + QLatin1Char('"'));
            lines.push_back(QStringLiteral("Line ") + QString::number(i + 1) + QStringLiteral(": ") +
                            quoted.join(QStringLiteral(" | ")));
        }
        sections.push_back(
            QStringLiteral("Vision OCR alternative readings per line (best-first; the correct word "
                           "is often not the first):\n") +
            lines.join(QLatin1Char('\n')));
    }
    if (sections.isEmpty())
        return QStringLiteral("(No additional canvas context.)");
    return sections.join(QStringLiteral("\n\n"));
}

} // namespace vorn
