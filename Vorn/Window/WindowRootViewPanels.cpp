// The root view's hosting of the panels other parts build (WindowPanels.h):
// the two picker modals, the inspector overlay, the note editor panel and the
// repair sheet.

#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Window/RepairOverlay.h"
#include "Vorn/Window/WindowRootView.h"
#include "Vorn/views/VornModal.h"

#include <algorithm>

namespace vorn {

namespace {
constexpr double appearancePickerWidth = 426;
constexpr double subcanvasSheetWidth = 520;
// The inspector panel's paddings inside the window's insets.
constexpr int inspectorTrailingPadding = 28;
constexpr int inspectorVerticalPadding = 20;

QString targetIdentity(const std::optional<SubcanvasAttachTarget>& target) {
    return target ? target->identity() : QString();
}
} // namespace

void WindowRootView::buildPanelHosts() {
    panels_ = registeredWindowPanels();
    appearanceModal_ = new VornModal(
        this, appearancePickerWidth, false,
        [this]() -> QWidget* {
            const auto inputs = appearancePickerInputs(actions_);
            return inputs && panels_.appearancePicker ? panels_.appearancePicker.make(*inputs) : nullptr;
        },
        themeManager_);
    connect(appearanceModal_, &VornModal::presentedChanged, this, [this](bool shown) {
        if (!shown && ui_.appearancePickerNode) {
            ui_.appearancePickerNode.reset();
            ui_.notifyChanged();
        }
    });
    subcanvasModal_ = new VornModal(
        this, subcanvasSheetWidth, false,
        [this]() -> QWidget* {
            const auto inputs = subcanvasPickerInputs(actions_);
            return inputs && panels_.subcanvasPicker ? panels_.subcanvasPicker.make(*inputs) : nullptr;
        },
        themeManager_);
    connect(subcanvasModal_, &VornModal::presentedChanged, this, [this](bool shown) {
        if (!shown && ui_.subcanvasAttachTarget) {
            ui_.subcanvasAttachTarget.reset();
            ui_.notifyChanged();
        }
    });
}

void WindowRootView::setPanels(WindowPanels panels) {
    panels_ = std::move(panels);
    // Everything shown is built again from the new factories.
    for (VornModal* modal : {appearanceModal_, subcanvasModal_})
        if (modal->isPresented())
            modal->setPresented(false);
    delete inspectorPanel_.data();
    inspectorIdentity_.clear();
    delete noteEditorPanel_.data();
    noteEditorIdentity_.clear();
    repairSheetIdentity_.clear();
    repairOverlay_->setSheet(nullptr);
    syncFromModel();
}

QWidget* WindowRootView::appearancePickerPanel() const {
    return appearanceModal_->isPresented() ? appearanceModal_->content() : nullptr;
}

QWidget* WindowRootView::subcanvasPickerPanel() const {
    return subcanvasModal_->isPresented() ? subcanvasModal_->content() : nullptr;
}

template <class Inputs>
void WindowRootView::syncHostedPanel(const WindowPanelFactory<Inputs>& factory,
                                     const std::optional<Inputs>& inputs, const QString& identity,
                                     QPointer<QWidget>& panel, QString& shownIdentity, int zIndex) {
    if (!inputs || !factory) {
        delete panel.data();
        shownIdentity.clear();
        return;
    }
    if (panel && shownIdentity == identity) {
        if (factory.update)
            factory.update(panel, *inputs);
        return;
    }
    // Another item (or none before): the panel starts from its inputs again.
    delete panel.data();
    panel = factory.make(*inputs);
    shownIdentity = identity;
    if (panel) {
        panel->setParent(this);
        layers_.add(panel, zIndex);
        panel->show();
    }
}

void WindowRootView::syncPanels() {
    // The pickers: open exactly while their item is set and a picker is plugged in.
    const auto present = [](VornModal* modal, bool shown, const QString& identity, QString& last) {
        if (modal->isPresented() && shown && identity != last)
            modal->rebuild();
        last = identity;
        if (modal->isPresented() != shown)
            modal->setPresented(shown);
    };
    const QString appearanceIdentity =
        ui_.appearancePickerNode ? ui_.appearancePickerNode->id.toString(QUuid::WithoutBraces) : QString();
    const QString subcanvasIdentity = targetIdentity(ui_.subcanvasAttachTarget);
    present(appearanceModal_, ui_.appearancePickerNode && panels_.appearancePicker, appearanceIdentity,
            appearancePickerIdentity_);
    present(subcanvasModal_, ui_.subcanvasAttachTarget && panels_.subcanvasPicker, subcanvasIdentity,
            subcanvasPickerIdentity_);

    // The inspector overlay: the link or line editor, else the diagram inspector.
    const auto style = styleEditorInputs(actions_);
    if (style) {
        const QString identity =
            std::holds_alternative<Link>(style->subject)
                ? QStringLiteral("link-") + std::get<Link>(style->subject).id.toString(QUuid::WithoutBraces)
                : QStringLiteral("line-") +
                      std::get<DiagramPrimitive>(style->subject).id.toString(QUuid::WithoutBraces);
        syncHostedPanel(panels_.styleEditor, style, identity, inspectorPanel_, inspectorIdentity_,
                        WindowZ::inspectorOverlay);
        if (inspectorPanel_)
            inspectorPanel_->setAttribute(Qt::WA_TransparentForMouseEvents, !style->takesInput);
    } else {
        const auto inspector = diagramPrimitiveInspectorInputs(actions_);
        const QString identity =
            inspector ? QStringLiteral("group-") + inspector->primitive.id.toString(QUuid::WithoutBraces)
                      : QString();
        syncHostedPanel(panels_.diagramPrimitiveInspector, inspector, identity, inspectorPanel_,
                        inspectorIdentity_, WindowZ::inspectorOverlay);
    }

    // The note editor panel, one per edited node.
    const auto editor =
        noteEditorInputs(actions_, isVaultBrowserVisible_ ? WindowInterfaceState::vaultSidebarWidth : 0);
    syncHostedPanel(panels_.noteEditor, editor,
                    editor ? editor->captured.id.toString(QUuid::WithoutBraces) : QString(), noteEditorPanel_,
                    noteEditorIdentity_, WindowZ::editorPanel);

    // The repair sheet, built for each broken reference the overlay shows.
    const auto subject = actions_.repairSubject();
    if (!subject || !panels_.repairSheet) {
        repairSheetIdentity_.clear();
        if (!subject)
            repairOverlay_->setSheet(nullptr);
    } else if (const QString identity = subject->node.id.toString(QUuid::WithoutBraces);
               identity != repairSheetIdentity_) {
        repairSheetIdentity_ = identity;
        RepairSheetInputs inputs{*subject, &canvasState_, subject->canvasPath,
                                 [this] { actions_.dismissRepairSheet(); },
                                 [this] { actions_.dismissRepairSheet(); }};
        repairOverlay_->setSheet(panels_.repairSheet.make(inputs));
    }
}

void WindowRootView::placeInspectorPanel() {
    if (!inspectorPanel_)
        return;
    // Inside the insets T, L, B, R; at the trailing edge, centred vertically.
    const double top = windowLayout_.topBarHeight;
    const double leading = isVaultBrowserVisible_ ? WindowInterfaceState::vaultSidebarWidth : 0;
    const double trailing = ui_.reservedDockedWidth;
    const int available = std::max(0, height() - static_cast<int>(top) - 2 * inspectorVerticalPadding);
    const QSize hint = inspectorPanel_->sizeHint();
    const int w = std::min(
        hint.width(), std::max(0, width() - static_cast<int>(leading + trailing) - inspectorTrailingPadding));
    const int h = std::min(hint.height(), available);
    const int x = width() - static_cast<int>(trailing) - inspectorTrailingPadding - w;
    const int y = static_cast<int>(top) + inspectorVerticalPadding + (available - h) / 2;
    inspectorPanel_->setGeometry(x, y, w, h);
}

} // namespace vorn
