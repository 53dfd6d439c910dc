#pragma once

// One change of the live canvas model on its way to the canvas's CRDT
// document. The live model records these in order; the coordinator applies
// them to the synced canvas payload. A plain value with no JSON form.
//
// The seventeen cases keep their fixed order (`Kind`); each carries its own
// payload struct. Element identifiers are UUIDs except strokes, whose
// identifier is their text id.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/StrokePayload.h"

#include <QString>
#include <QUuid>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <variant>

namespace vorn {

struct CanvasCRDTOperation {
    enum class Kind {
        nodeUpsert,
        nodeDelete,
        linkUpsert,
        linkDelete,
        diagramPrimitiveUpsert,
        diagramPrimitiveDelete,
        viewportSet,
        strokeUpsert,
        strokeDelete,
        excerptUpsert,
        excerptDelete,
        markUpsert,
        markDelete,
        markMembershipSet,
        markMembershipClear,
        markInterpretationUpsert,
        markInterpretationDelete,
    };

    struct NodeUpsert {
        NoteNode node;
        friend bool operator==(const NodeUpsert&, const NodeUpsert&) = default;
    };
    struct NodeDelete {
        QUuid id;
        friend bool operator==(const NodeDelete&, const NodeDelete&) = default;
    };
    struct LinkUpsert {
        Link link;
        friend bool operator==(const LinkUpsert&, const LinkUpsert&) = default;
    };
    struct LinkDelete {
        QUuid id;
        friend bool operator==(const LinkDelete&, const LinkDelete&) = default;
    };
    struct DiagramPrimitiveUpsert {
        DiagramPrimitive primitive;
        friend bool operator==(const DiagramPrimitiveUpsert&, const DiagramPrimitiveUpsert&) = default;
    };
    struct DiagramPrimitiveDelete {
        QUuid id;
        friend bool operator==(const DiagramPrimitiveDelete&, const DiagramPrimitiveDelete&) = default;
    };
    struct ViewportSet {
        double zoomScale = 1;
        Size panOffset;
        friend bool operator==(const ViewportSet&, const ViewportSet&) = default;
    };
    struct StrokeUpsert {
        QString id;
        StrokePayload stroke;
        std::optional<int> orderIndex;
        friend bool operator==(const StrokeUpsert&, const StrokeUpsert&) = default;
    };
    struct StrokeDelete {
        QString id;
        friend bool operator==(const StrokeDelete&, const StrokeDelete&) = default;
    };
    struct ExcerptUpsert {
        Excerpt excerpt;
        friend bool operator==(const ExcerptUpsert&, const ExcerptUpsert&) = default;
    };
    struct ExcerptDelete {
        QUuid id;
        friend bool operator==(const ExcerptDelete&, const ExcerptDelete&) = default;
    };
    struct MarkUpsert {
        Mark mark;
        friend bool operator==(const MarkUpsert&, const MarkUpsert&) = default;
    };
    struct MarkDelete {
        QUuid id;
        friend bool operator==(const MarkDelete&, const MarkDelete&) = default;
    };
    struct MarkMembershipSet {
        QString strokeID;
        QUuid markID;
        friend bool operator==(const MarkMembershipSet&, const MarkMembershipSet&) = default;
    };
    struct MarkMembershipClear {
        QString strokeID;
        friend bool operator==(const MarkMembershipClear&, const MarkMembershipClear&) = default;
    };
    struct MarkInterpretationUpsert {
        QUuid markID;
        MarkInterpretation interpretation;
        friend bool operator==(const MarkInterpretationUpsert&, const MarkInterpretationUpsert&) = default;
    };
    struct MarkInterpretationDelete {
        QUuid markID;
        friend bool operator==(const MarkInterpretationDelete&, const MarkInterpretationDelete&) = default;
    };

    // Alternatives in the order of `Kind`.
    using Payload = std::variant<NodeUpsert, NodeDelete, LinkUpsert, LinkDelete, DiagramPrimitiveUpsert,
                                 DiagramPrimitiveDelete, ViewportSet, StrokeUpsert, StrokeDelete,
                                 ExcerptUpsert, ExcerptDelete, MarkUpsert, MarkDelete, MarkMembershipSet,
                                 MarkMembershipClear, MarkInterpretationUpsert, MarkInterpretationDelete>;

    Payload payload;

    static CanvasCRDTOperation nodeUpsert(NoteNode node);
    static CanvasCRDTOperation nodeDelete(const QUuid& id);
    static CanvasCRDTOperation linkUpsert(Link link);
    static CanvasCRDTOperation linkDelete(const QUuid& id);
    static CanvasCRDTOperation diagramPrimitiveUpsert(DiagramPrimitive primitive);
    static CanvasCRDTOperation diagramPrimitiveDelete(const QUuid& id);
    static CanvasCRDTOperation viewportSet(double zoomScale, Size panOffset);
    static CanvasCRDTOperation strokeUpsert(QString id, StrokePayload stroke, std::optional<int> orderIndex);
    static CanvasCRDTOperation strokeDelete(QString id);
    static CanvasCRDTOperation excerptUpsert(Excerpt excerpt);
    static CanvasCRDTOperation excerptDelete(const QUuid& id);
    static CanvasCRDTOperation markUpsert(Mark mark);
    static CanvasCRDTOperation markDelete(const QUuid& id);
    static CanvasCRDTOperation markMembershipSet(QString strokeID, const QUuid& markID);
    static CanvasCRDTOperation markMembershipClear(QString strokeID);
    static CanvasCRDTOperation markInterpretationUpsert(const QUuid& markID,
                                                        MarkInterpretation interpretation);
    static CanvasCRDTOperation markInterpretationDelete(const QUuid& markID);

    Kind kind() const { return static_cast<Kind>(payload.index()); }

    template <typename T>
    const T* as() const {
        return std::get_if<T>(&payload);
    }

    // Whether the operation touches ink strokes (strokeUpsert or strokeDelete).
    bool isStrokeOperation() const { return kind() == Kind::strokeUpsert || kind() == Kind::strokeDelete; }

    friend bool operator==(const CanvasCRDTOperation&, const CanvasCRDTOperation&) = default;
};

// The case name ("nodeUpsert", ...).
std::string_view caseName(CanvasCRDTOperation::Kind kind);

// "nodeUpsert(<UUID>)", "strokeDelete(<id>)", ...: the case and the element's identifier.
std::ostream& operator<<(std::ostream& os, const CanvasCRDTOperation& operation);

} // namespace vorn
