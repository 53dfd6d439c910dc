#pragma once

// The panels that other parts of the application build and the window hosts:
// the appearance picker and the subcanvas picker (in modals of 426 and 520
// points), the link style editor, the line editor and the diagram-primitive
// inspector (in the inspector overlay at the trailing edge), the note editor
// panel and the broken-reference repair sheet.
//
// Each panel is plugged in as a factory: `make` builds the panel widget for
// its inputs (the window parents and places it), `update`, when given, hands
// a shown panel its inputs again after the model changed (same item); without
// it the panel is built again. The inputs carry the panel's starting values
// and its callbacks, which the window routes to its actions (WindowActions),
// so a panel never reaches the live model by itself. A slot without a factory
// shows nothing (the repair overlay keeps its own least sheet).
//
// Panels register once at start-up (registerWindowPanels) or are given to
// one root view (WindowRootView::setPanels). The `*Inputs` functions build
// the inputs from the window's state; they are plain and testable without a
// widget. GUI thread only.

#include "Vorn/Canvas/LinkStyleEditorPanelModel.h"
#include "Vorn/Window/SubcanvasAttachTarget.h"
#include "Vorn/Window/WindowActions.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NodeAppearance.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Markdown/NoteExcerptSelection.h"

#include <QColor>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <array>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

class QWidget;

namespace vorn {

class CanvasState;
class VaultManager;

template <class Inputs>
struct WindowPanelFactory {
    std::function<QWidget*(const Inputs&)> make;
    std::function<void(QWidget*, const Inputs&)> update;
    explicit operator bool() const { return static_cast<bool>(make); }
};

// ---- Appearance picker ----
struct AppearancePickerInputs {
    NoteNode node;
    // Applies the picked appearance (one "Change Appearance" step); the
    // picker then closes itself with `dismiss`.
    std::function<void(NodeAppearance)> onApply;
    std::function<void()> dismiss;
};

// ---- Subcanvas picker ----
struct SubcanvasPickerInputs {
    SubcanvasAttachTarget target;
    std::function<void(const QUrl&)> onSelectExisting;
    // Creates and attaches a canvas of that name; false leaves the picker
    // open with its own message.
    std::function<QCoro::Task<bool>(QString)> onCreateNew;
    std::function<void()> dismiss;
};

// ---- Link style editor and line editor (one editor, two subjects) ----
using StyleEditorPanelSubject = std::variant<Link, DiagramPrimitive>;

struct StyleEditorPanelLineTracker {
    DiagramPrimitive committedLine;
    std::optional<DiagramPrimitive> emittedLine;
    friend bool operator==(const StyleEditorPanelLineTracker&, const StyleEditorPanelLineTracker&) = default;
};

// The editor's own state when it appears.
struct StyleEditorPanelStart {
    QColor linkUIColor;
    ArrowheadStyle arrowheadStyle = ArrowheadStyle::none;
    LineStyle lineStyle = LineStyle::solid;
    double lineThickness = 0;
    double labelFontSize = 0;
    bool leftArrow = false;
    bool rightArrow = false;
    QString labelText;
    std::optional<StyleEditorPanelLineTracker> lineUndoTracker;
};

struct StyleEditorPanelInputs {
    StyleEditorPanelSubject subject;
    QString leftNodeTitle;
    QString rightNodeTitle;
    std::optional<QString> sourceTitle;
    std::optional<QString> targetTitle;
    bool sourceIsLeft = true;
    std::optional<QString> savedRelationNoteTitle;
    std::optional<QString> derivedLabel;
    std::vector<QString> mentions;
    StyleEditorPanelStart start;
    // Whether the panel takes input now: not while the link's label is edited
    // inline or its curve or an end is dragged.
    bool takesInput = true;

    std::function<void(const StyleEditorPanelSubject&)> onChange;
    // Empty for a link (not given).
    std::function<void(const DiagramPrimitive& before, const DiagramPrimitive& after)> onCommitLine;
    std::function<void(const std::optional<QString>&)> onLabelChange;
    std::function<void(int mentionIndex)> onUseLinkLabel;
    std::function<void()> onDelete;
    std::function<void()> onRemoveFromNote;
    std::function<void()> onSwapDirection;
    std::function<void()> onClose;
};

// ---- Diagram-primitive inspector ----
struct DiagramPrimitiveInspectorInputs {
    DiagramPrimitive primitive;
    // The three stored swatches ("primitiveSwatchHex0" to "…2" of the preferences).
    std::array<QString, 3> swatchHex;
    std::function<void(const DiagramPrimitive&)> onChange;
    std::function<void(const DiagramPrimitive& before, const DiagramPrimitive& after)> onCommitChange;
    std::function<void()> onDelete;
    std::function<void()> onClose;
    // Stores swatch `index` (0 to 2) as the hex text.
    std::function<void(int index, const QString& hex)> storeSwatch;
};

// ---- Note editor panel ----
struct NoteEditorInputs {
    // The node as the editor opened it.
    NoteNode captured;
    // The node binding: the canvas's copy, else the standalone node, else the
    // captured one; writes go to the note the node belongs to.
    std::function<NoteNode()> readNode;
    std::function<void(const NoteNode&)> writeNode;
    double leadingReservedInset = 0;
    double topReservedInset = 0;
    // The width the panel now reserves on the trailing side (0: none).
    std::function<void(double)> onReservedWidthChange;
    // Only for the standalone note's own node.
    std::function<QCoro::Task<void>(QString)> onRename;
    std::function<void(const NoteExcerptSelection&)> onShowSelection;
    // Closes the editor: the panel is gone once the edited node is cleared.
    std::function<void()> onClose;
    // The window's canvas and Vault, for the editor's wiki links, relation
    // colours, renames and its open state (not owned; null in a bare host).
    CanvasState* canvasState = nullptr;
    VaultManager* vaultManager = nullptr;
};

// ---- Broken-reference repair sheet ----
struct RepairSheetInputs {
    RepairSheetSubject brokenRef;
    CanvasState* canvasState = nullptr;
    QUrl currentCanvasPath;
    std::function<void()> onDismiss;
    std::function<void()> onRepaired;
};

struct WindowPanels {
    WindowPanelFactory<AppearancePickerInputs> appearancePicker;
    WindowPanelFactory<SubcanvasPickerInputs> subcanvasPicker;
    WindowPanelFactory<StyleEditorPanelInputs> styleEditor;
    WindowPanelFactory<DiagramPrimitiveInspectorInputs> diagramPrimitiveInspector;
    WindowPanelFactory<NoteEditorInputs> noteEditor;
    WindowPanelFactory<RepairSheetInputs> repairSheet;
};

// The process-wide panels every new root view starts with.
WindowPanels& registeredWindowPanels();
void registerWindowPanels(WindowPanels panels);

// Inputs of the window's state, with the callbacks routed to `actions`.
// Absent while the panel is not to be shown.
std::optional<AppearancePickerInputs> appearancePickerInputs(WindowActions& actions);
std::optional<SubcanvasPickerInputs> subcanvasPickerInputs(WindowActions& actions);
// The link style editor for the inspected link, else the line editor for an
// inspected line; never both.
std::optional<StyleEditorPanelInputs> styleEditorInputs(WindowActions& actions);
std::optional<DiagramPrimitiveInspectorInputs> diagramPrimitiveInspectorInputs(WindowActions& actions);
std::optional<NoteEditorInputs> noteEditorInputs(WindowActions& actions, double leadingReservedInset);

// The keys and defaults of the inspector's stored swatches.
inline constexpr std::array<const char*, 3> primitiveSwatchKeys{"primitiveSwatchHex0", "primitiveSwatchHex1",
                                                                "primitiveSwatchHex2"};
inline constexpr std::array<const char*, 3> primitiveSwatchDefaults{"#FF3B30", "#34C759", "#007AFF"};

} // namespace vorn
