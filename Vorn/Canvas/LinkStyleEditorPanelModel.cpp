#include "Vorn/Canvas/LinkStyleEditorPanelModel.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "VornCore/Canvas/Presentation/LinkEditorPresentation.h"

#include <algorithm>

namespace vorn {

namespace {

// The title of a target that is not a node on the canvas.
QString looseTargetTitle(const Link& link, const std::vector<Excerpt>& excerpts) {
    switch (link.type) {
    case LinkType::dangling:
        return QStringLiteral("Loose end");
    case LinkType::annotation: {
        if (link.targetAnchorID) {
            const auto excerpt = std::ranges::find(excerpts, *link.targetAnchorID, &Excerpt::id);
            if (excerpt != excerpts.end()) {
                QString text = excerpt->ocrText.trimmed();
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                if (!text.isEmpty())
                    return text;
            }
        }
        return QStringLiteral("Annotation");
    }
    case LinkType::interfile:
        break;
    }
    return QStringLiteral("Missing target");
}

} // namespace

std::optional<LinkStyleEditorPanelModel> LinkStyleEditorPanelModel::make(const QUuid& linkID,
                                                                         CanvasState& in) {
    const auto& links = in.content().links();
    const auto linkIt = std::ranges::find(links, linkID, &Link::id);
    if (linkIt == links.end())
        return std::nullopt;
    const Link link = *linkIt;
    const auto& nodes = in.content().nodes();
    const auto sourceIt = std::ranges::find(nodes, link.sourceNodeID, &NoteNode::id);
    if (sourceIt == nodes.end())
        return std::nullopt;
    const NoteNode source = *sourceIt;
    std::optional<NoteNode> target;
    if (link.targetNodeID) {
        if (const auto it = std::ranges::find(nodes, *link.targetNodeID, &NoteNode::id); it != nodes.end())
            target = *it;
    }

    const std::optional<LinkEditorPresentation> presentation =
        target ? LinkEditorPresentation::presentation(link, source, &*target) : std::nullopt;
    const QString targetEndpoint =
        target ? target->title : looseTargetTitle(link, in.content().annotationAnchorList());
    const bool sourceLeft = target ? LinkEditorPresentation::canvasSourceIsLeft(source, *target) : true;

    LinkStyleEditorPanelModel model;
    model.link = link;
    model.leftEndpointTitle = sourceLeft ? source.title : targetEndpoint;
    model.rightEndpointTitle = sourceLeft ? targetEndpoint : source.title;
    if (presentation) {
        model.sourceTitle = presentation->sourceTitle;
        model.targetTitle = presentation->targetTitle;
        model.sourceIsLeft = presentation->sourceIsLeft;
    } else {
        model.sourceIsLeft = sourceLeft;
    }
    model.derivedLabel = in.derivedLinkLabel(link);
    for (const Mention& mention : in.linkMentions(link))
        model.mentions.push_back(mention.sentence);
    return model;
}

} // namespace vorn
