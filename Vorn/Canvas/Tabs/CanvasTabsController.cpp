// The tab controller's state, its binding to a Vault, the stored strip and
// the queries other components ask.

#include "Vorn/Canvas/Tabs/CanvasTabsController.h"

#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"
#include "Vorn/Vault/Services/Manager/TaskCompletion.h"
#include "VornCore/JSON/JSONCoder.h"

#include <QFileInfo>

namespace vorn {

namespace {

JSONEncoder tabStripEncoder() {
    return JSONEncoder({.prettyPrinted = false, .sortedKeys = false}, JSONDateStrategy::iso8601);
}

} // namespace

CanvasTabsController::CanvasTabsController(QSettings& defaults, QString deviceKey, QObject* parent)
    : QObject(parent), defaults_(defaults), deviceKey_(std::move(deviceKey)) {
    load = [](QUrl) -> QCoro::Task<bool> { co_return false; };
    closeLast = []() -> QCoro::Task<bool> { co_return true; };
    resolvePath_ = [](const QUuid&) -> std::optional<QUrl> { return std::nullopt; };
    isVaultReady_ = [] { return true; };
}

CanvasTabsController::~CanvasTabsController() = default;

void CanvasTabsController::setRenamingTabID(std::optional<QUuid> tabID) {
    if (tabID == renamingTabID_)
        return;
    emit objectWillChange();
    renamingTabID_ = tabID;
    emit renamingTabIDChanged(renamingTabID_);
}

void CanvasTabsController::setPendingTitle(const QUuid& canvasID, std::optional<QString> title) {
    emit objectWillChange();
    if (title)
        pendingTitles_.insert(canvasID, *title);
    else
        pendingTitles_.remove(canvasID);
    emit pendingTitlesChanged();
}

QString CanvasTabsController::storageKey(const QUuid& vaultID) const {
    return QStringLiteral("canvas.tabs.") + deviceKey_ + QLatin1Char('.') +
           vaultID.toString(QUuid::WithoutBraces).toUpper();
}

QString CanvasTabsController::storageKey() const {
    if (!vaultID_)
        return QStringLiteral("canvas.tabs.") + deviceKey_ + QLatin1Char('.');
    return storageKey(*vaultID_);
}

void CanvasTabsController::bind(const QUuid& vaultID, ResolvePath resolvePath, IsVaultReady isVaultReady) {
    resolvePath_ = std::move(resolvePath);
    isVaultReady_ = std::move(isVaultReady);
    if (vaultID_ == vaultID)
        return;
    vaultID_ = vaultID;
    loadedCanvasID_.reset();

    CanvasTabStrip restored;
    const QVariant value = defaults_.value(storageKey());
    hasStoredState_ = value.isValid();
    if (hasStoredState_) {
        const QByteArray bytes = value.toByteArray();
        auto decoded = JSONDecoder(JSONDateStrategy::iso8601)
                           .decode<CanvasTabStrip>(std::string_view(bytes.constData(), bytes.size()));
        // Unreadable tabs are forgotten: the empty strip replaces them below.
        if (decoded)
            restored = std::move(*decoded);
    }
    setStrip(std::move(restored));
    pruneMissingCanvases();
    if (hasStoredState_)
        persist();
}

void CanvasTabsController::persist() {
    if (!vaultID_)
        return;
    auto bytes = tabStripEncoder().encode(strip_);
    if (!bytes)
        return;
    defaults_.setValue(storageKey(), QByteArray::fromStdString(*bytes));
    hasStoredState_ = true;
}

void CanvasTabsController::pruneMissingCanvases() {
    if (!isVaultReady_())
        return;
    QSet<QUuid> canvases;
    for (const CanvasTab& tab : strip_.tabs)
        for (const QUuid& canvasID : tab.history)
            canvases.insert(canvasID);
    for (const QUuid& canvasID : canvases) {
        if (resolve(canvasID))
            continue;
        CanvasTabStrip next = strip_;
        next.removeCanvas(canvasID);
        setStrip(std::move(next));
    }
}

std::optional<QUrl> CanvasTabsController::resolve(const QUuid& canvasID) const {
    return resolvePath_ ? resolvePath_(canvasID) : std::nullopt;
}

std::optional<QUrl> CanvasTabsController::destination(const CanvasTabStrip& strip) const {
    const CanvasTab* tab = strip.selectedTab();
    return tab ? resolve(tab->canvasID()) : std::nullopt;
}

bool CanvasTabsController::showsSelectedCanvas(const CanvasTabStrip& strip) const {
    const CanvasTab* tab = strip.selectedTab();
    const std::optional<QUuid> selected = tab ? std::optional(tab->canvasID()) : std::nullopt;
    return selected == loadedCanvasID_;
}

std::optional<QUrl> CanvasTabsController::selectedCanvasURL() const {
    if (isVaultReady_ && !isVaultReady_())
        return std::nullopt;
    return destination(strip_);
}

QString CanvasTabsController::title(const QUuid& canvasID) const {
    if (const auto pending = pendingTitles_.constFind(canvasID); pending != pendingTitles_.constEnd())
        return *pending;
    const std::optional<QUrl> url = resolve(canvasID);
    if (!url)
        return QStringLiteral("Canvas");
    if (canvasTitleReader)
        if (const std::optional<QString> title = canvasTitleReader(*url))
            return *title;
    return QFileInfo(url->toLocalFile()).completeBaseName();
}

void CanvasTabsController::moveTab(const QUuid& tabID, std::int64_t index) {
    CanvasTabStrip next = strip_;
    next.move(tabID, index);
    setStrip(std::move(next));
}

void CanvasTabsController::canvasDidLoad(const QUuid& canvasID, bool inNewTab) {
    loadedCanvasID_ = canvasID;
    if (isSwitching_)
        return;
    CanvasTabStrip next = strip_;
    next.show(canvasID, inNewTab);
    setStrip(std::move(next));
    persist();
}

void CanvasTabsController::setStrip(CanvasTabStrip strip) {
    emit objectWillChange();
    strip_ = std::move(strip);
    emit stripChanged(strip_);
}

void CanvasTabsController::setIsSwitching(bool switching) {
    if (switching == isSwitching_)
        return;
    emit objectWillChange();
    isSwitching_ = switching;
    emit isSwitchingChanged(isSwitching_);
}

} // namespace vorn
