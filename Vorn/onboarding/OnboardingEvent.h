#pragma once

// What the user just did, as features report it to the tutorial together
// with the path of the canvas it happened on. A plain value; identifiers are
// UUIDs and rectangles world points.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <string_view>
#include <variant>

namespace vorn {

struct OnboardingEvent {
    struct MarkTextCommitted {
        QUuid markID;
        QString text;
        friend bool operator==(const MarkTextCommitted&, const MarkTextCommitted&) = default;
    };
    struct ExcerptAttached {
        QUuid markID;
        QUuid nodeID;
        QUuid excerptID;
        friend bool operator==(const ExcerptAttached&, const ExcerptAttached&) = default;
    };
    struct MarkConnected {
        QUuid markID;
        QUuid nodeID;
        QUuid linkID;
        friend bool operator==(const MarkConnected&, const MarkConnected&) = default;
    };
    struct InkWritten {
        std::optional<Rect> bounds;
        friend bool operator==(const InkWritten&, const InkWritten&) = default;
    };
    struct CircleNodeCreated {
        QUuid nodeID;
        std::optional<Rect> sourceBounds;
        std::optional<Rect> nodeBounds;
        QSet<QUuid> consumedMarkIDs;
        friend bool operator==(const CircleNodeCreated&, const CircleNodeCreated&) = default;
    };
    struct NodeEditedByTyping {
        QUuid nodeID;
        friend bool operator==(const NodeEditedByTyping&, const NodeEditedByTyping&) = default;
    };
    struct NodeEditedByInkAppend {
        QUuid nodeID;
        friend bool operator==(const NodeEditedByInkAppend&, const NodeEditedByInkAppend&) = default;
    };
    struct NodeLinkCreated {
        QUuid sourceNodeID;
        QUuid targetNodeID;
        friend bool operator==(const NodeLinkCreated&, const NodeLinkCreated&) = default;
    };
    struct LinkLabelChanged {
        QUuid linkID;
        std::optional<QString> label;
        friend bool operator==(const LinkLabelChanged&, const LinkLabelChanged&) = default;
    };
    struct LinkInspectorOpened {
        QUuid linkID;
        friend bool operator==(const LinkInspectorOpened&, const LinkInspectorOpened&) = default;
    };
    struct DrawingToolSelected {
        DrawingTool tool = DrawingTool::pen;
        friend bool operator==(const DrawingToolSelected&, const DrawingToolSelected&) = default;
    };
    struct LinkInspectorClosed {
        friend bool operator==(const LinkInspectorClosed&, const LinkInspectorClosed&) = default;
    };

    using Value =
        std::variant<MarkTextCommitted, ExcerptAttached, MarkConnected, InkWritten, CircleNodeCreated,
                     NodeEditedByTyping, NodeEditedByInkAppend, NodeLinkCreated, LinkLabelChanged,
                     LinkInspectorOpened, DrawingToolSelected, LinkInspectorClosed>;

    Value value;

    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value);
    }

    // The case name: "markTextCommitted", "drawingToolSelected", ...
    std::string_view caseName() const;

    friend bool operator==(const OnboardingEvent&, const OnboardingEvent&) = default;
};

} // namespace vorn
