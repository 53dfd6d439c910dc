#include "VornCore/CRDT/CanvasCRDTOperation.h"
#include "VornCore/Base/UUIDText.h"

#include <array>
#include <ostream>

namespace vorn {

CanvasCRDTOperation CanvasCRDTOperation::nodeUpsert(NoteNode node) {
    return {NodeUpsert{std::move(node)}};
}
CanvasCRDTOperation CanvasCRDTOperation::nodeDelete(const QUuid& id) {
    return {NodeDelete{id}};
}
CanvasCRDTOperation CanvasCRDTOperation::linkUpsert(Link link) {
    return {LinkUpsert{std::move(link)}};
}
CanvasCRDTOperation CanvasCRDTOperation::linkDelete(const QUuid& id) {
    return {LinkDelete{id}};
}
CanvasCRDTOperation CanvasCRDTOperation::diagramPrimitiveUpsert(DiagramPrimitive primitive) {
    return {DiagramPrimitiveUpsert{std::move(primitive)}};
}
CanvasCRDTOperation CanvasCRDTOperation::diagramPrimitiveDelete(const QUuid& id) {
    return {DiagramPrimitiveDelete{id}};
}
CanvasCRDTOperation CanvasCRDTOperation::viewportSet(double zoomScale, Size panOffset) {
    return {ViewportSet{zoomScale, panOffset}};
}
CanvasCRDTOperation CanvasCRDTOperation::strokeUpsert(QString id, StrokePayload stroke,
                                                      std::optional<int> orderIndex) {
    return {StrokeUpsert{std::move(id), std::move(stroke), orderIndex}};
}
CanvasCRDTOperation CanvasCRDTOperation::strokeDelete(QString id) {
    return {StrokeDelete{std::move(id)}};
}
CanvasCRDTOperation CanvasCRDTOperation::excerptUpsert(Excerpt excerpt) {
    return {ExcerptUpsert{std::move(excerpt)}};
}
CanvasCRDTOperation CanvasCRDTOperation::excerptDelete(const QUuid& id) {
    return {ExcerptDelete{id}};
}
CanvasCRDTOperation CanvasCRDTOperation::markUpsert(Mark mark) {
    return {MarkUpsert{std::move(mark)}};
}
CanvasCRDTOperation CanvasCRDTOperation::markDelete(const QUuid& id) {
    return {MarkDelete{id}};
}
CanvasCRDTOperation CanvasCRDTOperation::markMembershipSet(QString strokeID, const QUuid& markID) {
    return {MarkMembershipSet{std::move(strokeID), markID}};
}
CanvasCRDTOperation CanvasCRDTOperation::markMembershipClear(QString strokeID) {
    return {MarkMembershipClear{std::move(strokeID)}};
}
CanvasCRDTOperation CanvasCRDTOperation::markInterpretationUpsert(const QUuid& markID,
                                                                  MarkInterpretation interpretation) {
    return {MarkInterpretationUpsert{markID, std::move(interpretation)}};
}
CanvasCRDTOperation CanvasCRDTOperation::markInterpretationDelete(const QUuid& markID) {
    return {MarkInterpretationDelete{markID}};
}

std::string_view caseName(CanvasCRDTOperation::Kind kind) {
    static constexpr std::array<std::string_view, 17> names{"nodeUpsert",
                                                            "nodeDelete",
                                                            "linkUpsert",
                                                            "linkDelete",
                                                            "diagramPrimitiveUpsert",
                                                            "diagramPrimitiveDelete",
                                                            "viewportSet",
                                                            "strokeUpsert",
                                                            "strokeDelete",
                                                            "excerptUpsert",
                                                            "excerptDelete",
                                                            "markUpsert",
                                                            "markDelete",
                                                            "markMembershipSet",
                                                            "markMembershipClear",
                                                            "markInterpretationUpsert",
                                                            "markInterpretationDelete"};
    return names[static_cast<std::size_t>(kind)];
}

namespace {

struct SubjectText {
    QString operator()(const CanvasCRDTOperation::NodeUpsert& v) const {
        return UUIDText::upperCase(v.node.id);
    }
    QString operator()(const CanvasCRDTOperation::NodeDelete& v) const { return UUIDText::upperCase(v.id); }
    QString operator()(const CanvasCRDTOperation::LinkUpsert& v) const {
        return UUIDText::upperCase(v.link.id);
    }
    QString operator()(const CanvasCRDTOperation::LinkDelete& v) const { return UUIDText::upperCase(v.id); }
    QString operator()(const CanvasCRDTOperation::DiagramPrimitiveUpsert& v) const {
        return UUIDText::upperCase(v.primitive.id);
    }
    QString operator()(const CanvasCRDTOperation::DiagramPrimitiveDelete& v) const {
        return UUIDText::upperCase(v.id);
    }
    QString operator()(const CanvasCRDTOperation::ViewportSet& v) const {
        return QStringLiteral("%1, %2, %3").arg(v.zoomScale).arg(v.panOffset.width).arg(v.panOffset.height);
    }
    QString operator()(const CanvasCRDTOperation::StrokeUpsert& v) const { return v.id; }
    QString operator()(const CanvasCRDTOperation::StrokeDelete& v) const { return v.id; }
    QString operator()(const CanvasCRDTOperation::ExcerptUpsert& v) const {
        return UUIDText::upperCase(v.excerpt.id);
    }
    QString operator()(const CanvasCRDTOperation::ExcerptDelete& v) const {
        return UUIDText::upperCase(v.id);
    }
    QString operator()(const CanvasCRDTOperation::MarkUpsert& v) const {
        return UUIDText::upperCase(v.mark.id);
    }
    QString operator()(const CanvasCRDTOperation::MarkDelete& v) const { return UUIDText::upperCase(v.id); }
    QString operator()(const CanvasCRDTOperation::MarkMembershipSet& v) const {
        return v.strokeID + QStringLiteral(" -> ") + UUIDText::upperCase(v.markID);
    }
    QString operator()(const CanvasCRDTOperation::MarkMembershipClear& v) const { return v.strokeID; }
    QString operator()(const CanvasCRDTOperation::MarkInterpretationUpsert& v) const {
        return UUIDText::upperCase(v.markID);
    }
    QString operator()(const CanvasCRDTOperation::MarkInterpretationDelete& v) const {
        return UUIDText::upperCase(v.markID);
    }
};

} // namespace

std::ostream& operator<<(std::ostream& os, const CanvasCRDTOperation& operation) {
    return os << caseName(operation.kind()) << '('
              << std::visit(SubjectText{}, operation.payload).toStdString() << ')';
}

} // namespace vorn
