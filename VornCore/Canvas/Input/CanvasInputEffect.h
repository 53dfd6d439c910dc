#pragma once

// What the input machine wants done, executed strictly in list order by the
// canvas runtime and coordinator. The machine never waits for a reply within
// one reduction; where it needs to hear back, a later event arrives.

#include "VornCore/Canvas/Input/CanvasInputState.h"

#include <QUrl>

#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace vorn {

#define VORN_INPUT_EFFECT_CASE(Type, name, ...)                                                              \
    struct Type {                                                                                            \
        static constexpr std::string_view caseName = name;                                                   \
        __VA_ARGS__                                                                                          \
        friend bool operator==(const Type&, const Type&) = default;                                          \
    };

struct CanvasInputEffect {
    VORN_INPUT_EFFECT_CASE(CommitInkStroke, "commitInkStroke", std::string id;)
    VORN_INPUT_EFFECT_CASE(OpenNodeEditor, "openNodeEditor", QUuid id;)
    VORN_INPUT_EFFECT_CASE(OpenLinkInspector, "openLinkInspector", QUuid id;)
    VORN_INPUT_EFFECT_CASE(OpenLinkLabelEditor, "openLinkLabelEditor", QUuid id;)
    VORN_INPUT_EFFECT_CASE(OpenPrimitiveInspector, "openPrimitiveInspector", QUuid id;)
    VORN_INPUT_EFFECT_CASE(SelectNode, "selectNode", QUuid id;)
    VORN_INPUT_EFFECT_CASE(SelectLink, "selectLink", QUuid id;)
    VORN_INPUT_EFFECT_CASE(SelectPrimitive, "selectPrimitive", QUuid id;)
    VORN_INPUT_EFFECT_CASE(SelectMark, "selectMark", QUuid id;)
    VORN_INPUT_EFFECT_CASE(OpenMark, "openMark", QUuid id;)
    VORN_INPUT_EFFECT_CASE(OpenExcerpt, "openExcerpt", QUuid id;)
    VORN_INPUT_EFFECT_CASE(CreateTextMark, "createTextMark", Point worldLocation;)
    VORN_INPUT_EFFECT_CASE(CreateTextMarkAtLink, "createTextMarkAtLink", QUuid linkID;)
    VORN_INPUT_EFFECT_CASE(CreateNodeFromCircle, "createNodeFromCircle", ArmedCircle circle;)
    VORN_INPUT_EFFECT_CASE(CreateLineFromHold, "createLineFromHold", ArmedLine line;)
    VORN_INPUT_EFFECT_CASE(CreateLinkFromGesture, "createLinkFromGesture", std::optional<QUuid> sourceNodeID;
                           std::optional<QUuid> targetNodeID;)
    VORN_INPUT_EFFECT_CASE(CommitLassoSelection, "commitLassoSelection", std::vector<Point> pathWorld;)
    VORN_INPUT_EFFECT_CASE(CommitMarqueeSelection, "commitMarqueeSelection", Rect rectWorld;)
    VORN_INPUT_EFFECT_CASE(CreateNodeFromRect, "createNodeFromRect", Rect rectWorld;)
    VORN_INPUT_EFFECT_CASE(CreateRegionFromRect, "createRegionFromRect", Rect rectWorld;)
    VORN_INPUT_EFFECT_CASE(CreateRegionAroundNodes, "createRegionAroundNodes", std::set<QUuid> nodeIDs;)
    VORN_INPUT_EFFECT_CASE(RestoreTool, "restoreTool", DrawingTool tool = DrawingTool::cursor;)
    VORN_INPUT_EFFECT_CASE(CreateNodeFromFile, "createNodeFromFile", QUrl url; Point worldLocation;)
    VORN_INPUT_EFFECT_CASE(ShowContextMenu, "showContextMenu", CanvasInputContextMenuTarget target;
                           Point worldLocation;)
    VORN_INPUT_EFFECT_CASE(DiscardInkStroke, "discardInkStroke", )
    VORN_INPUT_EFFECT_CASE(DismissNoteEditor, "dismissNoteEditor", )
    VORN_INPUT_EFFECT_CASE(ClearSelection, "clearSelection", )

    using Value = std::variant<CommitInkStroke, OpenNodeEditor, OpenLinkInspector, OpenLinkLabelEditor,
                               OpenPrimitiveInspector, SelectNode, SelectLink, SelectPrimitive, SelectMark,
                               OpenMark, OpenExcerpt, CreateTextMark, CreateTextMarkAtLink,
                               CreateNodeFromCircle, CreateLineFromHold, CreateLinkFromGesture,
                               CommitLassoSelection, CommitMarqueeSelection, CreateNodeFromRect,
                               CreateRegionFromRect, CreateRegionAroundNodes, RestoreTool, CreateNodeFromFile,
                               ShowContextMenu, DiscardInkStroke, DismissNoteEditor, ClearSelection>;
    Value value = ClearSelection{};

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const CanvasInputEffect&, const CanvasInputEffect&) = default;
};

#undef VORN_INPUT_EFFECT_CASE

namespace CanvasInputEffects {
inline CanvasInputEffect commitInkStroke(std::string id) {
    return {CanvasInputEffect::CommitInkStroke{std::move(id)}};
}
inline CanvasInputEffect openNodeEditor(QUuid id) {
    return {CanvasInputEffect::OpenNodeEditor{id}};
}
inline CanvasInputEffect openLinkInspector(QUuid id) {
    return {CanvasInputEffect::OpenLinkInspector{id}};
}
inline CanvasInputEffect openLinkLabelEditor(QUuid id) {
    return {CanvasInputEffect::OpenLinkLabelEditor{id}};
}
inline CanvasInputEffect openPrimitiveInspector(QUuid id) {
    return {CanvasInputEffect::OpenPrimitiveInspector{id}};
}
inline CanvasInputEffect selectNode(QUuid id) {
    return {CanvasInputEffect::SelectNode{id}};
}
inline CanvasInputEffect selectLink(QUuid id) {
    return {CanvasInputEffect::SelectLink{id}};
}
inline CanvasInputEffect selectPrimitive(QUuid id) {
    return {CanvasInputEffect::SelectPrimitive{id}};
}
inline CanvasInputEffect selectMark(QUuid id) {
    return {CanvasInputEffect::SelectMark{id}};
}
inline CanvasInputEffect openMark(QUuid id) {
    return {CanvasInputEffect::OpenMark{id}};
}
inline CanvasInputEffect openExcerpt(QUuid id) {
    return {CanvasInputEffect::OpenExcerpt{id}};
}
inline CanvasInputEffect createTextMark(Point w) {
    return {CanvasInputEffect::CreateTextMark{w}};
}
inline CanvasInputEffect createTextMarkAtLink(QUuid l) {
    return {CanvasInputEffect::CreateTextMarkAtLink{l}};
}
inline CanvasInputEffect createNodeFromCircle(ArmedCircle c) {
    return {CanvasInputEffect::CreateNodeFromCircle{std::move(c)}};
}
inline CanvasInputEffect createLineFromHold(ArmedLine l) {
    return {CanvasInputEffect::CreateLineFromHold{std::move(l)}};
}
inline CanvasInputEffect createLinkFromGesture(std::optional<QUuid> s, std::optional<QUuid> t) {
    return {CanvasInputEffect::CreateLinkFromGesture{s, t}};
}
inline CanvasInputEffect commitLassoSelection(std::vector<Point> p) {
    return {CanvasInputEffect::CommitLassoSelection{std::move(p)}};
}
inline CanvasInputEffect commitMarqueeSelection(Rect r) {
    return {CanvasInputEffect::CommitMarqueeSelection{r}};
}
inline CanvasInputEffect createNodeFromRect(Rect r) {
    return {CanvasInputEffect::CreateNodeFromRect{r}};
}
inline CanvasInputEffect createRegionFromRect(Rect r) {
    return {CanvasInputEffect::CreateRegionFromRect{r}};
}
inline CanvasInputEffect createRegionAroundNodes(std::set<QUuid> ids) {
    return {CanvasInputEffect::CreateRegionAroundNodes{std::move(ids)}};
}
inline CanvasInputEffect restoreTool(DrawingTool t) {
    return {CanvasInputEffect::RestoreTool{t}};
}
inline CanvasInputEffect createNodeFromFile(QUrl url, Point w) {
    return {CanvasInputEffect::CreateNodeFromFile{std::move(url), w}};
}
inline CanvasInputEffect showContextMenu(CanvasInputContextMenuTarget t, Point w) {
    return {CanvasInputEffect::ShowContextMenu{t, w}};
}
inline CanvasInputEffect discardInkStroke() {
    return {CanvasInputEffect::DiscardInkStroke{}};
}
inline CanvasInputEffect dismissNoteEditor() {
    return {CanvasInputEffect::DismissNoteEditor{}};
}
inline CanvasInputEffect clearSelection() {
    return {CanvasInputEffect::ClearSelection{}};
}
} // namespace CanvasInputEffects

void PrintTo(const CanvasInputEffect& e, std::ostream* os);

} // namespace vorn
