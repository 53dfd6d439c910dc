#include "Vorn/Vault/Screens/VaultMenuButton.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Screens/VaultChromeTheme.h"
#include "Vorn/Vault/Screens/VaultRenameSheet.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/sync/RESTVaultCatalogService.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornModal.h"
#include "VornCore/Base/Log.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace vorn {

std::vector<VaultMenuButton::Entry> VaultMenuButton::entries(const MenuInputs& inputs) {
    std::vector<Entry> menu;
    for (const VaultDirectory::Item& item : inputs.items) {
        const bool active = inputs.openVaultID && *inputs.openVaultID == item.id;
        QString subtitle;
        if (item.folder)
            subtitle = item.folder->toLocalFile();
        else if (item.isOnDevice)
            subtitle = QStringLiteral("Folder not found · Locate");
        else
            subtitle = QStringLiteral("In your account · Download");
        const QString symbol =
            active ? QStringLiteral("checkmark")
                   : (item.isOnDevice ? QStringLiteral("folder") : QStringLiteral("icloud.and.arrow.down"));
        menu.push_back({EntryKind::vault, item.name, subtitle, symbol, !active, item});
    }
    menu.push_back({EntryKind::divider, {}, {}, {}, true, std::nullopt});
    menu.push_back({EntryKind::createVault,
                    QStringLiteral("Create a Vault…"),
                    {},
                    QStringLiteral("folder.badge.plus"),
                    true,
                    std::nullopt});
    if (inputs.signedIn)
        menu.push_back({EntryKind::refreshAccountVaults,
                        QStringLiteral("Refresh Account Vaults"),
                        {},
                        QStringLiteral("arrow.clockwise"),
                        true,
                        std::nullopt});
    if (inputs.isInitialized) {
        menu.push_back({EntryKind::divider, {}, {}, {}, true, std::nullopt});
        if (inputs.hasNameConflict)
            menu.push_back({EntryKind::renameVault,
                            QStringLiteral("Choose Another Name…"),
                            {},
                            QStringLiteral("exclamationmark.triangle"),
                            true,
                            std::nullopt});
        else
            menu.push_back({EntryKind::renameVault,
                            QStringLiteral("Rename Vault…"),
                            {},
                            QStringLiteral("pencil"),
                            true,
                            std::nullopt});
        if (inputs.hasVaultPath)
            menu.push_back({EntryKind::showVaultInFiles,
                            QStringLiteral("Show Vault in Files"),
                            {},
                            QStringLiteral("folder"),
                            true,
                            std::nullopt});
    }
    return menu;
}

VaultMenuButton::VaultMenuButton(VaultManager& vault, VaultDirectory& directory,
                                 VaultCoordinator& coordinator, AuthState& auth, ThemeManager& theme,
                                 QWidget* parent)
    : QWidget(parent), vault_(vault), directory_(directory), coordinator_(coordinator), auth_(auth),
      themeManager_(theme) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Vault: ") + currentVaultName());
    const auto refreshLabel = [this] {
        setAccessibleName(QStringLiteral("Vault: ") + currentVaultName());
        setAccessibleDescription(
            vault_.hasAccountNameConflict()
                ? QStringLiteral("Your account already has a Vault with this name. Choose "
                                 "another name to sync it.")
                : QStringLiteral("Switch, create, or rename a Vault"));
        setEnabled(!coordinator_.isSwitchingVault());
        updateGeometry();
        update();
    };
    connect(&vault_, &VaultManager::vaultPathChanged, this, refreshLabel);
    connect(&vault_, &VaultManager::isInitializedChanged, this, refreshLabel);
    connect(&vault_, &VaultManager::hasAccountNameConflictChanged, this, refreshLabel);
    // A rename of the Vault's display name is announced as a change.
    connect(&vault_, &VaultManager::objectWillChange, this, refreshLabel);
    connect(&coordinator_, &VaultCoordinator::changed, this, refreshLabel);
    connect(&themeManager_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
    // The account's list follows the session: refreshed now and whenever it changes.
    connect(&auth_, &AuthState::sessionChanged, this, &VaultMenuButton::refreshAccountVaults);
    // Coming back to the foreground refreshes the account's list, once per
    // change to the active state.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool becameActive = state == Qt::ApplicationActive && lastAppState_ != Qt::ApplicationActive;
        lastAppState_ = state;
        if (becameActive)
            refreshAccountVaults();
    });
    lastAppState_ = QGuiApplication::applicationState();
    refreshLabel();
    refreshAccountVaults();
}

const ThemeProtocol& VaultMenuButton::theme() const {
    return chromeTheme_ ? *chromeTheme_ : themeManager_.selectedTheme();
}

void VaultMenuButton::setChromeTheme(std::optional<ThemeProtocol> theme) {
    chromeTheme_ = std::move(theme);
    update();
}

QString VaultMenuButton::currentVaultName() const {
    if (const VaultSidecar* sidecar = vault_.sidecar())
        return sidecar->record.displayName;
    if (!vault_.vaultPath() || vault_.vaultPath()->isEmpty())
        return QStringLiteral("Choose Vault");
    return vault_.vaultPath()->fileName();
}

VaultMenuButton::MenuInputs VaultMenuButton::currentInputs() const {
    std::vector<VaultDirectory::LocalVault> local;
    if (auto all = vault_.sidecarStore().loadAll())
        for (const VaultSidecarStore::Entry& entry : *all)
            local.emplace_back(entry.record, entry.url);
    MenuInputs inputs;
    inputs.items = directory_.items(local);
    if (const VaultSidecar* sidecar = vault_.sidecar())
        inputs.openVaultID = sidecar->record.id;
    inputs.signedIn = auth_.session().has_value();
    inputs.isInitialized = vault_.isInitialized();
    inputs.hasNameConflict = vault_.hasAccountNameConflict();
    inputs.hasVaultPath = vault_.vaultPath().has_value();
    return inputs;
}

QMenu* VaultMenuButton::buildMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    styleVaultMenu(*menu, theme());
    const QColor iconColor = theme().nodeTitleTextColor;
    for (const Entry& entry : entries(currentInputs())) {
        if (entry.kind == EntryKind::divider) {
            menu->addSeparator();
            continue;
        }
        // A menu item has one line: the second line stands in its trailing column.
        const QString text =
            entry.subtitle.isEmpty() ? entry.title : entry.title + QLatin1Char('\t') + entry.subtitle;
        QAction* action = menu->addAction(vaultSymbolIcon(entry.symbol, iconColor), text);
        action->setEnabled(entry.enabled);
        switch (entry.kind) {
        case EntryKind::vault:
            connect(action, &QAction::triggered, this, [this, item = *entry.item] { choose(item); });
            break;
        case EntryKind::refreshAccountVaults:
            connect(action, &QAction::triggered, this, &VaultMenuButton::refreshAccountVaults);
            break;
        case EntryKind::showVaultInFiles:
            connect(action, &QAction::triggered, this, [this] {
                if (vault_.vaultPath())
                    QDesktopServices::openUrl(*vault_.vaultPath());
            });
            break;
        case EntryKind::createVault:
            connect(action, &QAction::triggered, this, &VaultMenuButton::createVault);
            break;
        case EntryKind::renameVault:
            connect(action, &QAction::triggered, this, &VaultMenuButton::presentRename);
            break;
        case EntryKind::divider:
            break;
        }
    }
    return menu;
}

void VaultMenuButton::choose(const VaultDirectory::Item& item) {
    coordinator_.chooseVaultFolder(item);
}

void VaultMenuButton::createVault() {
    coordinator_.pickVaultFolder(true, false, auth_.session().has_value());
}

void VaultMenuButton::presentRename() {
    const QString current = vault_.sidecar() ? vault_.sidecar()->record.displayName : QString();
    delete renameModal_.data();
    QPointer<VaultMenuButton> self(this);
    renameModal_ = new VornModal(
        window(), 440, false,
        [self, current]() -> QWidget* {
            if (!self)
                return nullptr;
            auto* sheet =
                new VaultRenameSheet(current, self->vault_, self->coordinator_, self->themeManager_);
            sheet->setAuthState(&self->auth_);
            connect(sheet, &VaultRenameSheet::finished, self.data(), [self] {
                if (self && self->renameModal_)
                    self->renameModal_->setPresented(false);
            });
            return sheet;
        },
        themeManager_);
    renameModal_->setPresented(true);
}

VaultMenuButton::~VaultMenuButton() {
    delete renameModal_.data();
}

void VaultMenuButton::refreshAccountVaults() {
    auto task = [](QPointer<VaultMenuButton> self, VaultDirectory& directory,
                   QPointer<VaultCoordinator> coordinator, QString token) -> QCoro::Task<> {
        RESTVaultCatalogService catalog;
        co_await directory.refresh(token, catalog);
        if (coordinator)
            coordinator->adoptAccountVaultName(directory.remoteVaults());
        if (self)
            self->update();
    }(this, directory_, &coordinator_, auth_.accessToken());
    (void)task;
}

namespace {
// Leading padding, symbol, spacing; spacing, chevron, trailing padding.
constexpr double vaultMenuLeading = 16 + 18 + 4;
constexpr double vaultMenuTrailing = 4 + 12 + 16;
} // namespace

QSize VaultMenuButton::sizeHint() const {
    // Rounded up: a width cut to whole points would elide the full name.
    const QFontMetricsF metrics(vaultChromeFont());
    return QSize(static_cast<int>(std::ceil(vaultMenuLeading + metrics.horizontalAdvance(currentVaultName()) +
                                            vaultMenuTrailing)),
                 44);
}

QSize VaultMenuButton::minimumSizeHint() const {
    const QFontMetricsF metrics(vaultChromeFont());
    return QSize(static_cast<int>(std::ceil(
                     vaultMenuLeading + metrics.horizontalAdvance(QStringLiteral("W…")) + vaultMenuTrailing)),
                 44);
}

QString VaultMenuButton::shownName() const {
    // Half a point of slack for rounding: a name that fits is never elided.
    const QFontMetricsF metrics(vaultChromeFont());
    const double available = width() - vaultMenuLeading - vaultMenuTrailing;
    const QString full = currentVaultName();
    return metrics.horizontalAdvance(full) <= available + 0.5
               ? full
               : metrics.elidedText(full, Qt::ElideRight, available);
}

void VaultMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeProtocol& palette = theme();
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 13, 13);
    painter.fillPath(background, palette.uiSurface);
    const double midY = height() / 2.0;
    double x = 16;
    paintSymbol(painter, QRectF(x, midY - 9, 18, 18),
                vault_.hasAccountNameConflict() ? QStringLiteral("exclamationmark.triangle")
                                                : QStringLiteral("folder"),
                palette.nodeTitleTextColor);
    x += 18 + 4;
    painter.setFont(vaultChromeFont());
    painter.setPen(palette.nodeTitleTextColor);
    const QFontMetricsF metrics(painter.font());
    const double available = width() - x - vaultMenuTrailing;
    const QString name = shownName();
    painter.drawText(QRectF(x, 0, available + 0.5, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += metrics.horizontalAdvance(name) + 4;
    paintSymbol(painter, QRectF(x, midY - 6, 12, 12), QStringLiteral("chevron.up.chevron.down"),
                palette.nodeTitleTextColor);
}

void VaultMenuButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    buildMenu()->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace vorn
