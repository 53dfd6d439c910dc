#pragma once

// What lies under a canvas point, and the element a context menu opens for.
// Plain values with value equality; elements are named by their identifier.

#include <QUuid>

#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

namespace vorn {

struct CanvasInputHitTarget {
    struct AnnotationAnchor {
        static constexpr std::string_view caseName = "annotationAnchor";
        QUuid id;
        friend bool operator==(const AnnotationAnchor&, const AnnotationAnchor&) = default;
    };
    struct Node {
        static constexpr std::string_view caseName = "node";
        QUuid id;
        friend bool operator==(const Node&, const Node&) = default;
    };
    struct Mark {
        static constexpr std::string_view caseName = "mark";
        QUuid id;
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    struct DiagramPrimitive {
        static constexpr std::string_view caseName = "diagramPrimitive";
        QUuid id;
        friend bool operator==(const DiagramPrimitive&, const DiagramPrimitive&) = default;
    };
    struct DiagramPrimitiveEndpoint {
        static constexpr std::string_view caseName = "diagramPrimitiveEndpoint";
        QUuid id;
        bool isStart = true;
        friend bool operator==(const DiagramPrimitiveEndpoint&, const DiagramPrimitiveEndpoint&) = default;
    };
    struct LinkCurve {
        static constexpr std::string_view caseName = "linkCurve";
        QUuid id;
        friend bool operator==(const LinkCurve&, const LinkCurve&) = default;
    };
    struct LinkLabel {
        static constexpr std::string_view caseName = "linkLabel";
        QUuid id;
        friend bool operator==(const LinkLabel&, const LinkLabel&) = default;
    };
    struct LinkEndpoint {
        static constexpr std::string_view caseName = "linkEndpoint";
        QUuid id;
        bool isHead = true;
        friend bool operator==(const LinkEndpoint&, const LinkEndpoint&) = default;
    };
    struct SelectedInk {
        static constexpr std::string_view caseName = "selectedInk";
        friend bool operator==(const SelectedInk&, const SelectedInk&) = default;
    };
    struct Background {
        static constexpr std::string_view caseName = "background";
        friend bool operator==(const Background&, const Background&) = default;
    };

    using Value = std::variant<AnnotationAnchor, Node, Mark, DiagramPrimitive, DiagramPrimitiveEndpoint,
                               LinkCurve, LinkLabel, LinkEndpoint, SelectedInk, Background>;
    Value value = Background{};

    static CanvasInputHitTarget annotationAnchor(QUuid id) { return {AnnotationAnchor{id}}; }
    static CanvasInputHitTarget node(QUuid id) { return {Node{id}}; }
    static CanvasInputHitTarget mark(QUuid id) { return {Mark{id}}; }
    static CanvasInputHitTarget diagramPrimitive(QUuid id) { return {DiagramPrimitive{id}}; }
    static CanvasInputHitTarget diagramPrimitiveEndpoint(QUuid id, bool isStart) {
        return {DiagramPrimitiveEndpoint{id, isStart}};
    }
    static CanvasInputHitTarget linkCurve(QUuid id) { return {LinkCurve{id}}; }
    static CanvasInputHitTarget linkLabel(QUuid id) { return {LinkLabel{id}}; }
    static CanvasInputHitTarget linkEndpoint(QUuid id, bool isHead) { return {LinkEndpoint{id, isHead}}; }
    static CanvasInputHitTarget selectedInk() { return {SelectedInk{}}; }
    static CanvasInputHitTarget background() { return {Background{}}; }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }

    friend bool operator==(const CanvasInputHitTarget&, const CanvasInputHitTarget&) = default;
};

struct CanvasInputContextMenuTarget {
    enum class Kind { node, link, mark, excerpt, diagramPrimitive };
    Kind kind = Kind::node;
    QUuid id;

    static CanvasInputContextMenuTarget node(QUuid id) { return {Kind::node, id}; }
    static CanvasInputContextMenuTarget link(QUuid id) { return {Kind::link, id}; }
    static CanvasInputContextMenuTarget mark(QUuid id) { return {Kind::mark, id}; }
    static CanvasInputContextMenuTarget excerpt(QUuid id) { return {Kind::excerpt, id}; }
    static CanvasInputContextMenuTarget diagramPrimitive(QUuid id) { return {Kind::diagramPrimitive, id}; }

    friend bool operator==(const CanvasInputContextMenuTarget&,
                           const CanvasInputContextMenuTarget&) = default;
};

std::string_view caseName(const CanvasInputHitTarget& t);
std::string_view caseName(CanvasInputContextMenuTarget::Kind k);

// "node(<uuid>)", "linkEndpoint(<uuid>, isHead: true)", "background".
std::string describe(const CanvasInputHitTarget& t);
std::string describe(const CanvasInputContextMenuTarget& t);

void PrintTo(const CanvasInputHitTarget& t, std::ostream* os);
void PrintTo(const CanvasInputContextMenuTarget& t, std::ostream* os);

// Text form of a UUID in log lines: the bare lower-case form without braces.
std::string uuidText(const QUuid& id);

} // namespace vorn
