#include "Vorn/Inspectors/StyleEditorSubject.h"

#include <ostream>

namespace vorn {

QUuid StyleEditorSubject::id() const {
    if (const Link* l = asLink())
        return l->id;
    return asLine()->id;
}

std::ostream& operator<<(std::ostream& os, const StyleEditorSubject& subject) {
    if (const Link* l = subject.asLink())
        return os << "link " << *l;
    return os << "line " << *subject.asLine();
}

bool isSameLineContent(const DiagramPrimitive& a, const DiagramPrimitive& b) {
    return a.id == b.id && a.kind == b.kind && a.title == b.title && a.bounds == b.bounds &&
           a.startPoint == b.startPoint && a.endPoint == b.endPoint && a.color == b.color &&
           a.lineStyle == b.lineStyle && a.strokeWidth == b.strokeWidth && a.fillOpacity == b.fillOpacity &&
           a.arrowheadStyle == b.arrowheadStyle && a.sourceArrow == b.sourceArrow &&
           a.targetArrow == b.targetArrow && a.savedRelation == b.savedRelation && a.createdAt == b.createdAt;
}

void LineEditorUndoTracker::rebase(const DiagramPrimitive& incoming) {
    if (!emittedLine || !isSameLineContent(*emittedLine, incoming))
        committedLine = incoming;
    emittedLine.reset();
}

void forwardLinkChange(const StyleEditorSubject& subject, const std::function<void(const Link&)>& handler) {
    if (const Link* l = subject.asLink(); l && handler)
        handler(*l);
}

void forwardLineChange(const StyleEditorSubject& subject,
                       const std::function<void(const DiagramPrimitive&)>& handler) {
    if (const DiagramPrimitive* l = subject.asLine(); l && handler)
        handler(*l);
}

} // namespace vorn
