#include "Vorn/Window/TopBar/CanvasTabRename.h"

#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QTimer>
#include <algorithm>

namespace vorn {

namespace {

constexpr double refusedNameToastSeconds = 3.0;

VaultError refusedName() {
    return VaultError::operationFailed(QStringLiteral(
        "A canvas name cannot contain “/”, “\\” or a null character, be “..” or start with “.”."));
}

} // namespace

std::expected<QString, VaultError> checkedCanvasName(const QString& draft) {
    const QString name = draft.trimmed();
    if (name.isEmpty())
        return std::unexpected(VaultError::operationFailed(QStringLiteral("Name cannot be empty")));
    const bool separator = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0;
    });
    if (separator || name == QLatin1String("..") || name.startsWith(QLatin1Char('.')))
        return std::unexpected(refusedName());
    return name;
}

bool liesInCanvasFolder(const QUrl& canvasURL, const std::optional<QUrl>& canvasFolder) {
    if (!canvasFolder)
        return false;
    // The rename rewrites the file's content: its links are followed, and
    // where they lead must stay in the folder too.
    return PathUtils::checkedLocation(canvasURL, {*canvasFolder}, PathUtils::LastComponent::followed)
        .has_value();
}

CanvasTabRenameSession::CanvasTabRenameSession(CanvasTabsController& tabs, QPointer<CanvasState> canvasState,
                                               VaultBrowserViewModel& vaultBrowser,
                                               VaultManager& vaultManager, ToastManager& toasts,
                                               QObject* parent)
    : QObject(parent), tabs_(tabs) {
    renameCanvas = [canvasState, &vaultBrowser](QUrl url, QString name) -> QCoro::Task<void> {
        (void)co_await vaultBrowser.renameCanvas(std::move(url), std::move(name), canvasState);
    };
    canvasFolder = [&vaultManager] { return vaultManager.canvasStorageDirectory(); };
    // Every later change starts a rename, before the bar shows the field.
    connect(&tabs_, &CanvasTabsController::renamingTabIDChanged, this,
            [this](const std::optional<QUuid>& tabID) { prepareRename(tabID); });
    reportRefusal = [&toasts](const QString& message) {
        toasts.show(
            ToastData{QUuid::createUuid(), message, ToastStyle::warning, refusedNameToastSeconds, {}, {}});
    };
}

void CanvasTabRenameSession::prepareRename(const std::optional<QUuid>& tabID) {
    if (!tabID)
        return;
    const auto& tabs = tabs_.strip().tabs;
    const auto tab =
        std::find_if(tabs.begin(), tabs.end(), [&](const CanvasTab& t) { return t.id == *tabID; });
    if (tab == tabs.end())
        return;
    draftName_ = tabs_.title(tab->canvasID());
    draftSelection_ = {0, static_cast<int>(draftName_.size())};
    // By then the field exists and can take the focus.
    QTimer::singleShot(0, this, [this] { emit focusRequested(); });
}

void CanvasTabRenameSession::commitRename() {
    const std::optional<QUuid> tabID = tabs_.renamingTabID();
    if (!tabID)
        return;
    const auto& tabs = tabs_.strip().tabs;
    const auto tab =
        std::find_if(tabs.begin(), tabs.end(), [&](const CanvasTab& t) { return t.id == *tabID; });
    if (tab == tabs.end())
        return;
    const QUuid canvasID = tab->canvasID();
    tabs_.setRenamingTabID(std::nullopt);
    const QString trimmed = draftName_.trimmed();
    if (trimmed.isEmpty() || trimmed == tabs_.title(canvasID))
        return;
    const auto name = checkedCanvasName(trimmed);
    if (!name) {
        if (reportRefusal)
            reportRefusal(name.error().payload);
        return;
    }
    renameCanvasTab(canvasID, *name);
}

void CanvasTabRenameSession::cancelRename() {
    tabs_.setRenamingTabID(std::nullopt);
}

QCoro::Task<void> CanvasTabRenameSession::renameCanvasTab(QUuid canvasID, QString name) {
    QPointer<CanvasTabsController> tabs(&tabs_);
    const std::optional<QUrl> url = tabs_.resolvePath() ? tabs_.resolvePath()(canvasID) : std::nullopt;
    if (!url)
        co_return;
    if (!liesInCanvasFolder(*url, canvasFolder ? canvasFolder() : std::nullopt)) {
        if (reportRefusal)
            reportRefusal(QStringLiteral("This canvas lies outside the Vault's canvas folder."));
        co_return;
    }
    tabs_.setPendingTitle(canvasID, name);
    const auto rename = renameCanvas;
    co_await rename(*url, name);
    if (tabs)
        tabs->setPendingTitle(canvasID, std::nullopt);
}

} // namespace vorn
