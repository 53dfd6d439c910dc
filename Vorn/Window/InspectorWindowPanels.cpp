#include "Vorn/Window/InspectorWindowPanels.h"

#include "Vorn/Inspectors/DiagramPrimitiveInspectorView.h"
#include "Vorn/Inspectors/NodeAppearancePickerView.h"
#include "Vorn/Inspectors/StyleEditorView.h"
#include "Vorn/Inspectors/SubcanvasPickerView.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"

namespace vorn {

namespace {

StyleEditorSubject editorSubject(const StyleEditorPanelSubject& subject) {
    return std::visit([](const auto& value) { return StyleEditorSubject{value}; }, subject);
}

StyleEditorInputs editorInputs(const StyleEditorPanelInputs& in) {
    StyleEditorInputs out(editorSubject(in.subject), in.leftNodeTitle, in.rightNodeTitle);
    out.sourceTitle = in.sourceTitle;
    out.targetTitle = in.targetTitle;
    out.sourceIsLeft = in.sourceIsLeft;
    out.savedRelationNoteTitle = in.savedRelationNoteTitle;
    out.derivedLabel = in.derivedLabel;
    out.mentions = in.mentions;
    return out;
}

StyleEditorCallbacks editorCallbacks(const StyleEditorPanelInputs& in) {
    StyleEditorCallbacks out;
    if (in.onChange)
        out.onChange = [onChange = in.onChange](const StyleEditorSubject& s) { onChange(s.value); };
    out.onCommitLine = in.onCommitLine;
    out.onLabelChange = in.onLabelChange;
    out.onUseLinkLabel = in.onUseLinkLabel;
    out.onDelete = in.onDelete;
    out.onRemoveFromNote = in.onRemoveFromNote;
    out.onSwapDirection = in.onSwapDirection;
    out.onClose = in.onClose;
    return out;
}

} // namespace

WindowPanels withInspectorPanels(WindowPanels panels, QSettings& preferences, const VaultManager& vault,
                                 ThemeManager& theme) {
    QSettings* settings = &preferences;
    ThemeManager* themes = &theme;
    const VaultManager* vaults = &vault;

    panels.appearancePicker.make = [settings, themes](const AppearancePickerInputs& in) -> QWidget* {
        return new NodeAppearancePickerView(in.node, in.onApply, *settings, in.dismiss, *themes);
    };
    panels.appearancePicker.update = [](QWidget* panel, const AppearancePickerInputs& in) {
        // The mark stays the user's; "Done" compares with the node as it is now.
        if (auto* picker = qobject_cast<NodeAppearancePickerView*>(panel))
            picker->state().setNode(in.node);
    };

    panels.subcanvasPicker.make = [vaults, themes](const SubcanvasPickerInputs& in) -> QWidget* {
        return new SubcanvasPickerView(vaults->vaultPath(), vaults->canvasStorageDirectory(),
                                       in.onSelectExisting, in.onCreateNew, in.dismiss, *themes);
    };

    panels.styleEditor.make = [themes](const StyleEditorPanelInputs& in) -> QWidget* {
        // Whether it takes input now is the window's to apply.
        return new StyleEditorView(editorInputs(in), editorCallbacks(in), *themes);
    };
    panels.styleEditor.update = [](QWidget* panel, const StyleEditorPanelInputs& in) {
        auto* editor = qobject_cast<StyleEditorView*>(panel);
        if (!editor)
            return;
        editor->state().setMentions(in.mentions, in.derivedLabel);
        editor->setSourceIsLeft(in.sourceIsLeft);
        editor->setSubject(editorSubject(in.subject));
    };

    panels.diagramPrimitiveInspector.make = [settings,
                                             themes](const DiagramPrimitiveInspectorInputs& in) -> QWidget* {
        DiagramPrimitiveInspectorCallbacks callbacks;
        callbacks.onChange = in.onChange;
        callbacks.onCommitChange = in.onCommitChange;
        callbacks.onDelete = in.onDelete;
        callbacks.onClose = in.onClose;
        // The swatches are read from and written to the same preferences the
        // window's inputs come from.
        return new DiagramPrimitiveInspectorView(in.primitive, callbacks, *settings, *themes);
    };
    panels.diagramPrimitiveInspector.update = [](QWidget* panel, const DiagramPrimitiveInspectorInputs& in) {
        if (auto* inspector = qobject_cast<DiagramPrimitiveInspectorView*>(panel))
            inspector->setPrimitive(in.primitive);
    };
    return panels;
}

WindowPanels withInspectorPanels(WindowPanels panels) {
    return withInspectorPanels(std::move(panels), AppSupportRoot::defaults(), VaultManager::shared(),
                               ThemeManager::shared());
}

} // namespace vorn
