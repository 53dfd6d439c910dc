#include "Vorn/Canvas/Handlers/LinkDetectionHandler.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include <QPointer>
#include <algorithm>
#include <ostream>

namespace vorn {

namespace {

// The box of a stroke's sample points; null without samples.
Rect sampleBox(const InkStroke& stroke) {
    Rect box = Rect::null();
    for (const auto& s : stroke.samples) {
        const Rect point(s.point.x, s.point.y, 0, 0);
        box = box.isNull() ? point : box.united(point);
    }
    return box;
}

double zoomOf(const CanvasState& state) {
    return std::max(state.metalRuntime().zoomScale(), 0.01);
}

} // namespace

QString LinkDetectionOutcome::analyticsLinkType() const {
    struct Name {
        QString operator()(const NodeLinkCreated&) const { return QStringLiteral("interfile"); }
        QString operator()(const DanglingLinkCreated&) const { return QStringLiteral("dangling"); }
        QString operator()(const MarkLinkCreated&) const { return QStringLiteral("mark"); }
        QString operator()(const ExcerptLinkCreated&) const { return QStringLiteral("excerpt"); }
        QString operator()(const None&) const { return {}; }
    };
    return std::visit(Name{}, value);
}

std::ostream& operator<<(std::ostream& os, const LinkDetectionOutcome& outcome) {
    if (outcome.isNone())
        return os << "none";
    return os << outcome.analyticsLinkType().toStdString() << "LinkCreated";
}

GestureConfig canvasGestureConfig() {
    return GestureConfig{24, 20, 8, 0.65, 0.8, 4.2, 2.5, 40, 20};
}

void captureLinkCreatedAnalytics(const LinkDetectionOutcome& outcome, PostHogAnalyticsService& analytics) {
    if (outcome.isNone())
        return;
    analytics.capture(QStringLiteral("canvas_link_created"),
                      {{QStringLiteral("link_type"), outcome.analyticsLinkType()}});
}

std::vector<InkStroke> LinkDetectionHandler::looseInkCluster(const QString& excludingStrokeID, Point endPoint,
                                                             const CanvasState& canvasState) const {
    const double z = zoomOf(canvasState);
    QSet<QString> claimed;
    for (const Excerpt& anchor : canvasState.content().annotationAnchorList())
        claimed.unite(anchor.strokeIDs);
    struct Candidate {
        const InkStroke* stroke;
        Rect bounds;
    };
    std::vector<Candidate> candidates;
    for (const SharedInkStroke& stroke : canvasState.metalRuntime().inkStore().strokes()) {
        if (stroke.id() == excludingStrokeID ||
            canvasState.content().markMembership().contains(stroke.id()) || claimed.contains(stroke.id()))
            continue;
        const Rect bounds = sampleBox(*stroke);
        if (bounds.isNull())
            continue;
        if (std::ranges::any_of(canvasState.content().nodes(),
                                [&](const NoteNode& n) { return bounds.intersects(n.bounds); }))
            continue;
        candidates.push_back({&*stroke, bounds});
    }
    const auto seed = std::ranges::find_if(candidates, [&](const Candidate& c) {
        return c.bounds.insetBy(-12 / z, -12 / z).contains(endPoint);
    });
    if (seed == candidates.end())
        return {};
    std::vector<bool> taken(candidates.size(), false);
    taken[std::size_t(seed - candidates.begin())] = true;
    Rect cluster = seed->bounds;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i] || !candidates[i].bounds.intersects(cluster.insetBy(-24 / z, -24 / z)))
                continue;
            taken[i] = true;
            cluster = cluster.united(candidates[i].bounds);
            grew = true;
        }
    }
    std::vector<InkStroke> strokes;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (taken[i])
            strokes.push_back(*candidates[i].stroke);
    return strokes;
}

LinkDetectionOutcome LinkDetectionHandler::handleCompletedStroke(const InkStroke& stroke,
                                                                 CanvasState& canvasState,
                                                                 LinkStrokeColorRole strokeColorRole) {
    const LinkDetectionResult detected = classifier.detectLink(stroke, canvasState.content().nodes());
    if (!detected.sourceNodeID)
        return LinkDetectionOutcome::none();
    const QUuid source = *detected.sourceNodeID;
    const std::optional<NoteNode> sourceNode = canvasState.content().node(source);
    if (!sourceNode || !detected.endPointWorld)
        return LinkDetectionOutcome::none();
    const Point end = *detected.endPointWorld;
    const std::optional<QUuid> target = detected.targetNodeID;
    if (target == source)
        return LinkDetectionOutcome::none();
    const std::vector<Link>& links = canvasState.content().links();
    if (target && std::ranges::any_of(links, [&](const Link& l) {
            return l.type == LinkType::interfile && l.pairs(source, *target);
        })) {
        canvasState.requests().showDuplicateLinkWarning();
        return LinkDetectionOutcome::none();
    }

    const double r = 12 / zoomOf(canvasState);
    std::optional<QUuid> anchor, markID;
    if (!target) {
        const auto& anchors = canvasState.content().annotationAnchorList();
        for (auto it = anchors.rbegin(); it != anchors.rend() && !anchor; ++it)
            if (it->bounds.insetBy(-r, -r).contains(end))
                anchor = it->id;
    }
    if (!target && !anchor) {
        const std::vector<MarkHitTarget> targets = canvasState.markHitTargets();
        for (auto it = targets.rbegin(); it != targets.rend() && !markID; ++it)
            if (it->boundsWorld.insetBy(-r, -r).contains(end))
                markID = it->id;
    }
    const auto repeats = [&](auto member, const QUuid& id) {
        return std::ranges::any_of(
            links, [&](const Link& l) { return l.sourceNodeID == source && l.*member == id; });
    };
    if ((markID && repeats(&Link::targetMarkID, *markID)) ||
        (anchor && repeats(&Link::targetAnchorID, *anchor))) {
        canvasState.requests().showDuplicateLinkWarning();
        return LinkDetectionOutcome::none();
    }

    std::optional<Mark> newMark;
    std::vector<InkStroke> clustered;
    if (!target && !anchor && !markID) {
        clustered = looseInkCluster(stroke.id, end, canvasState);
        if (!clustered.empty()) {
            newMark = Mark::strokes(QUuid::createUuid());
            canvasState.markStore().addMark(*newMark);
            for (const InkStroke& member : clustered)
                canvasState.markStore().setMarkMembership(member.id, newMark->id);
            markID = newMark->id;
        }
    }

    const LinkColor color{stroke.color.r, stroke.color.g, stroke.color.b, stroke.color.a};
    Link link;
    if (target) {
        link = Link::nodeToNode(QUuid::createUuid(), source, *target, Size{}, color, strokeColorRole);
    } else {
        const Point middle = stroke.samples[stroke.samples.size() / 2].point;
        const Point centre = sourceNode->bounds.center();
        const Point base{(centre.x + end.x) / 2, (centre.y + end.y) / 2};
        const bool annotation = markID || anchor;
        link = Link::make(QUuid::createUuid(), source, std::nullopt,
                          annotation ? std::nullopt : std::optional<Point>(end), anchor, markID,
                          annotation ? LinkType::annotation : LinkType::dangling,
                          Size{middle.x - base.x, middle.y - base.y}, color, strokeColorRole);
    }

    const QString markdownBefore = sourceNode->markdownContent;
    bool added = false;
    if (markID)
        added = canvasState.connectMark(*markID, source, link, false);
    else if (anchor)
        added = canvasState.connectExcerpt(*anchor, source, link, false);
    else
        added = canvasState.addLink(link, false);
    if (!added) {
        if (newMark)
            canvasState.removeMark(newMark->id);
        return LinkDetectionOutcome::none();
    }
    const auto storedIt = std::ranges::find(canvasState.content().links(), link.id, &Link::id);
    if (storedIt == canvasState.content().links().end())
        return LinkDetectionOutcome::none();
    const Link stored = *storedIt;

    std::optional<QString> sentence;
    if (const auto after = canvasState.content().node(source);
        after && after->markdownContent != markdownBefore)
        sentence = after->markdownContent.split(QLatin1Char('\n')).last();

    const InkStore& store = canvasState.metalRuntime().inkStore();
    std::optional<int> orderIndex;
    if (const auto index = store.indexOf(stroke.id))
        orderIndex = int(*index);
    const InkMutation restore = InkMutation::upsert(SharedInkStroke(stroke), orderIndex);
    const InkMutation remove = InkMutation::deletion(stroke.id);
    canvasState.metalRuntime().discardUnpublishedStroke(stroke.id);

    std::map<QString, QUuid> membership;
    if (newMark)
        for (const InkStroke& member : clustered)
            membership[member.id] = newMark->id;
    const QPointer<CanvasState> weak(&canvasState);
    VornUndoAction step;
    step.name = QStringLiteral("Create Link");
    step.canPerformRedo = [] { return true; };
    step.undoClosure = [weak, id = link.id, newMark, sentence, source, target, restore] {
        if (!weak)
            return;
        auto remaining = weak->content().links();
        std::erase_if(remaining, [&](const Link& l) { return l.id == id; });
        weak->content().setLinks(std::move(remaining));
        weak->emitCRDTOperation(CanvasCRDTOperation::linkDelete(id));
        if (newMark)
            weak->removeMark(newMark->id);
        if (sentence && target)
            weak->removeRelationMention(*sentence, source, *target);
        weak->metalRuntime().applyInkMutations({restore});
        emitInkCRDTOperations({restore}, *weak);
    };
    step.redoClosure = [weak, newMark, membership, sentence, source, target, label = link.label, stored,
                        remove] {
        if (!weak)
            return;
        if (newMark)
            weak->markStore().upsertMarks({*newMark}, membership, {});
        if (sentence && target)
            (void)weak->writeRelationMention(source, *target, label);
        weak->upsertLink(stored);
        weak->metalRuntime().applyInkMutations({remove});
        emitInkCRDTOperations({remove}, *weak);
    };
    canvasState.vornUndoManager().push(std::move(step));

    if (newMark) {
        // Read in its own task; the stroke is handled without waiting for it.
        [](QPointer<CanvasState> canvas, QUuid id) -> QCoro::Task<void> {
            if (canvas)
                co_await canvas->markStore().recognizeMark(id);
        }(weak, newMark->id);
    }

    if (target)
        return {LinkDetectionOutcome::NodeLinkCreated{source, *target}};
    if (markID)
        return {LinkDetectionOutcome::MarkLinkCreated{source, *markID}};
    if (anchor)
        return {LinkDetectionOutcome::ExcerptLinkCreated{source, *anchor}};
    return {LinkDetectionOutcome::DanglingLinkCreated{source}};
}

} // namespace vorn
