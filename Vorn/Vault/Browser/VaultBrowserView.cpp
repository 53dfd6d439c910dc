#include "Vorn/Vault/Browser/VaultBrowserView.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Browser/VaultBrowserList.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Browser/VaultSectionPicker.h"
#include "Vorn/Vault/Screens/VaultChromeTheme.h"
#include "Vorn/Vault/Screens/VaultMenuButton.h"
#include "Vorn/Vault/VaultCoordinator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn {

VaultBrowserView::VaultBrowserView(VaultBrowserViewModel& viewModel, VaultCoordinator& coordinator,
                                   CanvasState& canvasState, ThemeManager& theme, CanvasFilter& filter,
                                   VaultDirectory& directory, AuthState& auth, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), coordinator_(coordinator), canvasState_(canvasState),
      theme_(theme), filter_(filter) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto* menuRow = new QHBoxLayout;
    menu_ = new VaultMenuButton(viewModel_.vaultManager(), directory, coordinator_, auth, theme_, this);
    menuRow->addWidget(menu_);
    menuRow->addStretch(1);
    column->addLayout(menuRow);
    picker_ = new VaultSectionPicker(coordinator_, theme_, this);
    column->addWidget(picker_);
    connect(&coordinator_, &VaultCoordinator::changed, this, [this] {
        if (coordinator_.currentSection() != listSection_)
            rebuildList();
    });
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &VaultBrowserView::applyChrome);
    rebuildList();
    applyChrome();
}

void VaultBrowserView::setTopInset(int inset) {
    layout()->setContentsMargins(16, 16 + inset, 16, 16);
}

void VaultBrowserView::rebuildList() {
    listSection_ = coordinator_.currentSection();
    // A fresh list for the section; its browsing state is the model's.
    delete list_;
    list_ = new VaultBrowserList(listSection_, viewModel_, coordinator_, canvasState_, theme_, filter_, this);
    list_->setChromeTheme(makeVaultChromeTheme(theme_.selectedTheme()));
    static_cast<QVBoxLayout*>(layout())->addWidget(list_, 1);
}

void VaultBrowserView::applyChrome() {
    const ThemeProtocol chrome = makeVaultChromeTheme(theme_.selectedTheme());
    menu_->setChromeTheme(chrome);
    picker_->setChromeTheme(chrome);
    if (list_)
        list_->setChromeTheme(chrome);
    update();
}

void VaultBrowserView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    viewModel_.canvasBrowsing().resetOrdering();
    viewModel_.noteBrowsing().resetOrdering();
}

void VaultBrowserView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), makeVaultChromeTheme(theme_.selectedTheme()).uiSurface);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme_.selectedTheme().nodeBorderColor, 0.5));
    painter.drawLine(QPointF(width() - 0.25, 0), QPointF(width() - 0.25, height()));
}

} // namespace vorn
