#include "VornCore/Canvas/Presentation/CanvasOutline.h"

#include "VornCore/Base/UUIDText.h"
#include "VornCore/Canvas/Presentation/MarkRichText.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Document/MarkGeometry.h"

#include <QColor>
#include <QSet>
#include <algorithm>
#include <optional>

namespace vorn::CanvasOutline {

namespace {

struct Entry {
    QUuid id;
    Rect bounds;
    QString text;
};

// Ascending by min y, then min x; stable.
template <class T, class BoundsOf>
void sortByPosition(std::vector<T>& items, BoundsOf boundsOf) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const Rect ra = boundsOf(a);
        const Rect rb = boundsOf(b);
        if (ra.minY() != rb.minY())
            return ra.minY() < rb.minY();
        return ra.minX() < rb.minX();
    });
}

bool isWhiteSpace(char32_t c) {
    // The Unicode White_Space property.
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Half-open containment; a rectangle of zero width or height holds nothing.
bool regionContains(const Rect& r, Point p) {
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    return r.minX() <= p.x && p.x < r.maxX() && r.minY() <= p.y && p.y < r.maxY();
}

QString provenanceWord(MarkProvenance provenance) {
    return QString::fromUtf8(rawValue(provenance).data());
}

std::optional<QString> aboutLine(const Mark& mark, const std::vector<NoteNode>& nodes,
                                 const std::vector<Link>& links) {
    QSet<QUuid> sources;
    for (const auto& link : links)
        if (link.targetMarkID && *link.targetMarkID == mark.id)
            sources.insert(link.sourceNodeID);
    std::vector<const NoteNode*> linked;
    for (const auto& node : nodes)
        if (sources.contains(node.id))
            linked.push_back(&node);
    if (linked.empty())
        return std::nullopt;
    sortByPosition(linked, [](const NoteNode* n) { return n->bounds; });
    QStringList names;
    for (const auto* node : linked)
        names.push_back(linkForm(normalized(node->displayTitle())));
    return QStringLiteral("\nAbout: ") + names.join(QStringLiteral(", "));
}

std::optional<Entry> markEntry(const Mark& mark, const CanvasMarks& marks,
                               const std::vector<InkStroke>& inkStrokes, const std::vector<NoteNode>& nodes,
                               const std::vector<Link>& links) {
    Entry entry{mark.id, {}, {}};
    if (mark.kind == MarkKind::text) {
        const auto bounds = MarkTextLayout::worldBounds(mark);
        if (!bounds)
            return std::nullopt;
        entry.bounds = *bounds;
        entry.text = MarkRichText::markdown(mark);
    } else {
        std::vector<InkStroke> members;
        for (const auto& stroke : inkStrokes) {
            const auto owner = marks.membership.find(stroke.id);
            if (owner != marks.membership.end() && owner->second == mark.id)
                members.push_back(stroke);
        }
        std::optional<Point> low, high;
        for (const auto& stroke : members)
            for (const auto& sample : stroke.samples) {
                const Point p = sample.point;
                if (!low) {
                    low = high = p;
                    continue;
                }
                low = Point{std::min(low->x, p.x), std::min(low->y, p.y)};
                high = Point{std::max(high->x, p.x), std::max(high->y, p.y)};
            }
        if (!low)
            return std::nullopt;
        entry.bounds = Rect(low->x, low->y, high->x - low->x, high->y - low->y);
        const auto interpretation = marks.interpretations.find(mark.id);
        if (interpretation != marks.interpretations.end()) {
            const auto& value = interpretation->second;
            QString status;
            if (MarkGeometry::hash(members) != value.geometryHash)
                status = QStringLiteral("stale");
            else
                status = value.approved ? QStringLiteral("approved") : QStringLiteral("unapproved");
            entry.text = QStringLiteral("[") + provenanceWord(value.provenance) +
                         QStringLiteral(" interpretation, ") + status + QStringLiteral("]\n") + value.text;
        } else {
            entry.text = QStringLiteral("[Stroke Mark: interpretation pending]");
        }
    }
    if (auto about = aboutLine(mark, nodes, links))
        entry.text += *about;
    return entry;
}

QString excerptNoteName(const Excerpt& excerpt, const std::vector<NoteNode>& nodes,
                        const std::map<QUuid, QString>& noteTitles) {
    if (excerpt.noteID) {
        const auto title = noteTitles.find(*excerpt.noteID);
        if (title != noteTitles.end())
            return title->second;
    }
    if (excerpt.linkedNodeID)
        for (const auto& node : nodes)
            if (node.id == *excerpt.linkedNodeID)
                return node.displayTitle();
    if (excerpt.noteID)
        return UUIDText::upperCase(*excerpt.noteID);
    return QStringLiteral("unavailable note");
}

} // namespace

QString header(const QUuid& canvasID) {
    return QString::fromUtf8(headerPrefix) + UUIDText::upperCase(canvasID) +
           QStringLiteral(". Edits are overwritten. -->");
}

bool isGenerated(const QString& text) {
    return text.startsWith(QString::fromUtf8(headerPrefix));
}

QString normalized(const QString& text) {
    QStringList pieces;
    QString piece;
    for (const char32_t c : text.toUcs4()) {
        if (isWhiteSpace(c)) {
            if (!piece.isEmpty())
                pieces.push_back(std::exchange(piece, QString()));
            continue;
        }
        piece += QString::fromUcs4(&c, 1);
    }
    if (!piece.isEmpty())
        pieces.push_back(piece);
    return pieces.join(QLatin1Char(' '));
}

QString linkForm(const QString& name) {
    if (name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')) || name.contains(QLatin1Char('|')))
        return name;
    return QStringLiteral("[[") + name + QStringLiteral("]]");
}

QString render(const QUuid& canvasID, const QString& title, const std::vector<NoteNode>& nodes,
               const std::vector<DiagramPrimitive>& diagramPrimitives, const CanvasMarks& marks,
               const std::vector<InkStroke>& inkStrokes, const std::vector<Link>& links,
               const std::vector<Excerpt>& excerpts, const std::map<QUuid, QString>& noteTitles) {
    std::vector<const DiagramPrimitive*> regions;
    for (const auto& primitive : diagramPrimitives)
        if (primitive.kind == DiagramPrimitiveKind::group)
            regions.push_back(&primitive);
    sortByPosition(regions, [](const DiagramPrimitive* r) { return r->bounds; });

    std::vector<Entry> entries;
    for (const auto& node : nodes) {
        const QString name = normalized(node.displayTitle());
        const QString text = node.kind == CanvasNodeKind::portal
                                 ? QStringLiteral("- ") + name + QStringLiteral(" (Portal)")
                                 : QStringLiteral("- ") + linkForm(name);
        entries.push_back({node.id, node.bounds, text});
    }
    for (const auto& mark : marks.marks)
        if (auto entry = markEntry(mark, marks, inkStrokes, nodes, links))
            entries.push_back(std::move(*entry));
    for (const auto& excerpt : excerpts) {
        QString text = QStringLiteral("[excerpt from ") +
                       linkForm(normalized(excerptNoteName(excerpt, nodes, noteTitles)));
        if (excerpt.sourceRemoved)
            text += QStringLiteral(", removed from note");
        text += QStringLiteral("]\n") + excerpt.ocrText;
        entries.push_back({excerpt.id, excerpt.bounds, text});
    }

    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.bounds.minY() != b.bounds.minY())
            return a.bounds.minY() < b.bounds.minY();
        if (a.bounds.minX() != b.bounds.minX())
            return a.bounds.minX() < b.bounds.minX();
        return UUIDText::upperCase(a.id) < UUIDText::upperCase(b.id);
    });

    std::vector<QStringList> regionEntries(regions.size());
    QStringList unplaced;
    for (const auto& entry : entries) {
        const Point mid{entry.bounds.midX(), entry.bounds.midY()};
        std::optional<std::size_t> winner;
        double winnerArea = 0;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const Rect& r = regions[i]->bounds;
            if (!regionContains(r, mid))
                continue;
            const double area = r.width() * r.height();
            if (!winner || area < winnerArea) {
                winner = i;
                winnerArea = area;
            }
        }
        if (winner)
            regionEntries[*winner].push_back(entry.text);
        else
            unplaced.push_back(entry.text);
    }

    QStringList blocks;
    blocks.push_back(header(canvasID) + QStringLiteral("\n# ") + normalized(title));
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const QString name = regions[i]->title ? normalized(*regions[i]->title) : QString();
        blocks.push_back(QStringLiteral("## ") + (name.isEmpty() ? QStringLiteral("Untitled Region") : name));
        if (!regionEntries[i].isEmpty())
            blocks.push_back(regionEntries[i].join(QLatin1Char('\n')));
    }
    if (!unplaced.isEmpty())
        blocks.push_back(unplaced.join(QLatin1Char('\n')));
    return blocks.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

} // namespace vorn::CanvasOutline
