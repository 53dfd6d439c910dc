#include "VornCore/Canvas/Presentation/LinkEditorPresentation.h"

#include <cmath>
#include <ostream>

namespace vorn {

std::optional<LinkEditorPresentation> LinkEditorPresentation::presentation(const Link& link,
                                                                           const NoteNode& sourceNode,
                                                                           const NoteNode* targetNode) {
    if (link.type != LinkType::interfile || !targetNode)
        return std::nullopt;
    return LinkEditorPresentation{sourceNode.title, targetNode->title,
                                  canvasSourceIsLeft(sourceNode, *targetNode)};
}

bool LinkEditorPresentation::canvasSourceIsLeft(const NoteNode& source, const NoteNode& target) {
    const double delta = source.bounds.midX() - target.bounds.midX();
    return delta < 0 || std::abs(delta) < sideBySideToleranceWorld;
}

std::ostream& operator<<(std::ostream& os, const LinkEditorPresentation& p) {
    return os << "LinkEditorPresentation(" << p.sourceTitle.toStdString() << ", "
              << p.targetTitle.toStdString() << ", sourceIsLeft=" << p.sourceIsLeft << ")";
}

} // namespace vorn
