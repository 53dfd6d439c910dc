#include "VornCore/Base/UUIDText.h"
#include "VornCore/CRDT/CanvasKivoAdapter.h"

#include <algorithm>

namespace vorn::CanvasKivoAdapter {

namespace {

void operationsStamp(CanvasKivoPayload& payload) {
    payload.meta.updatedAtMs = canvasPayloadNowMs();
}

template <class Map>
void operationsDelete(Map& map, const QString& key, const char* kind, CanvasKivoPayload& payload) {
    map.erase(key);
    payload.tombstones.insert_or_assign(key, QString::fromLatin1(kind));
}

struct OperationApplier {
    CanvasKivoPayload& payload;

    void operator()(const CanvasCRDTOperation::NodeUpsert& op) const { upsertNode(op.node, payload); }
    void operator()(const CanvasCRDTOperation::NodeDelete& op) const { deleteNode(op.id, payload); }
    void operator()(const CanvasCRDTOperation::LinkUpsert& op) const { upsertLink(op.link, payload); }
    void operator()(const CanvasCRDTOperation::LinkDelete& op) const { deleteLink(op.id, payload); }
    void operator()(const CanvasCRDTOperation::DiagramPrimitiveUpsert& op) const {
        upsertDiagramPrimitive(op.primitive, payload);
    }
    void operator()(const CanvasCRDTOperation::DiagramPrimitiveDelete& op) const {
        deleteDiagramPrimitive(op.id, payload);
    }
    void operator()(const CanvasCRDTOperation::ViewportSet& op) const {
        applyViewport(op.zoomScale, op.panOffset, payload);
        operationsStamp(payload);
    }
    void operator()(const CanvasCRDTOperation::StrokeUpsert& op) const {
        payload.strokes.insert_or_assign(op.id, op.stroke);
        auto& order = payload.strokeOrder;
        if (std::find(order.begin(), order.end(), op.id) == order.end()) {
            const auto length = static_cast<std::int64_t>(order.size());
            const std::int64_t at =
                op.orderIndex ? std::clamp<std::int64_t>(*op.orderIndex, 0, length) : length;
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), op.id);
        }
        payload.tombstones.erase(op.id);
        operationsStamp(payload);
    }
    void operator()(const CanvasCRDTOperation::StrokeDelete& op) const {
        deleteStroke(op.id, payload);
        std::erase(payload.strokeOrder, op.id);
        payload.markMembership.erase(op.id);
        operationsStamp(payload);
    }
    void operator()(const CanvasCRDTOperation::ExcerptUpsert& op) const {
        const QString key = UUIDText::upperCase(op.excerpt.id);
        payload.excerptSchemaVersion = 1;
        payload.excerpts.insert_or_assign(key, op.excerpt);
        payload.tombstones.erase(key);
    }
    void operator()(const CanvasCRDTOperation::ExcerptDelete& op) const {
        payload.excerptSchemaVersion = 1;
        operationsDelete(payload.excerpts, UUIDText::upperCase(op.id), CanvasTombstoneKind::excerpt, payload);
    }
    void operator()(const CanvasCRDTOperation::MarkUpsert& op) const { upsertMark(op.mark, payload); }
    void operator()(const CanvasCRDTOperation::MarkDelete& op) const { deleteMark(op.id, payload); }
    void operator()(const CanvasCRDTOperation::MarkMembershipSet& op) const {
        payload.markMembership.insert_or_assign(op.strokeID, UUIDText::upperCase(op.markID));
        operationsStamp(payload);
    }
    void operator()(const CanvasCRDTOperation::MarkMembershipClear& op) const {
        payload.markMembership.erase(op.strokeID);
        operationsStamp(payload);
    }
    void operator()(const CanvasCRDTOperation::MarkInterpretationUpsert& op) const {
        payload.markInterpretations.insert_or_assign(UUIDText::upperCase(op.markID),
                                                     markInterpretationPayload(op.interpretation));
        operationsStamp(payload);
    }
    void operator()(const CanvasCRDTOperation::MarkInterpretationDelete& op) const {
        payload.markInterpretations.erase(UUIDText::upperCase(op.markID));
        operationsStamp(payload);
    }
};

} // namespace

void upsertNode(const NoteNode& node, CanvasKivoPayload& payload) {
    const QString key = UUIDText::upperCase(node.id);
    payload.tombstones.erase(key);
    payload.nodes.insert_or_assign(key, nodePayload(node));
    operationsStamp(payload);
}

void deleteNode(const QUuid& id, CanvasKivoPayload& payload) {
    operationsDelete(payload.nodes, UUIDText::upperCase(id), CanvasTombstoneKind::node, payload);
    operationsStamp(payload);
}

void upsertLink(const Link& l, CanvasKivoPayload& payload) {
    const QString key = UUIDText::upperCase(l.id);
    payload.tombstones.erase(key);
    payload.links.insert_or_assign(key, linkPayload(l));
    operationsStamp(payload);
}

void deleteLink(const QUuid& id, CanvasKivoPayload& payload) {
    // A link delete leaves meta.updatedAtMs as it was.
    operationsDelete(payload.links, UUIDText::upperCase(id), CanvasTombstoneKind::link, payload);
}

void upsertDiagramPrimitive(const DiagramPrimitive& primitive, CanvasKivoPayload& payload) {
    const QString key = UUIDText::upperCase(primitive.id);
    payload.tombstones.erase(key);
    payload.diagramPrimitives.insert_or_assign(key, diagramPrimitivePayload(primitive));
    operationsStamp(payload);
}

void deleteDiagramPrimitive(const QUuid& id, CanvasKivoPayload& payload) {
    operationsDelete(payload.diagramPrimitives, UUIDText::upperCase(id),
                     CanvasTombstoneKind::diagramPrimitive, payload);
    operationsStamp(payload);
}

void upsertMark(const Mark& m, CanvasKivoPayload& payload) {
    const QString key = UUIDText::upperCase(m.id);
    payload.tombstones.erase(key);
    payload.marks.insert_or_assign(key, markPayload(m));
    operationsStamp(payload);
}

void deleteMark(const QUuid& id, CanvasKivoPayload& payload) {
    const QString key = UUIDText::upperCase(id);
    payload.marks.erase(key);
    payload.markInterpretations.erase(key);
    payload.markMembership.eraseIf([&](const auto& entry) { return entry.second == key; });
    payload.tombstones.insert_or_assign(key, QString::fromLatin1(CanvasTombstoneKind::mark));
    operationsStamp(payload);
}

void deleteStroke(const QString& id, CanvasKivoPayload& payload) {
    if (auto it = payload.strokes.find(id); it != payload.strokes.end()) {
        it->second.deleted = true;
        it->second.deletedAtMs = canvasPayloadNowMs();
    }
    payload.tombstones.insert_or_assign(id, QString::fromLatin1(CanvasTombstoneKind::stroke));
}

void applyOperation(const CanvasCRDTOperation& operation, CanvasKivoPayload& payload) {
    std::visit(OperationApplier{payload}, operation.payload);
}

} // namespace vorn::CanvasKivoAdapter
