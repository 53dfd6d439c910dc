#include "Vorn/CanvasTabsController.h"

#include "Vorn/onboarding/TutorialNavigationGuard.h"
#include "VornCore/JSON/JSONCoder.h"

namespace vorn {

namespace {
JSONEncoder stripEncoder() {
    return JSONEncoder({.prettyPrinted = false, .sortedKeys = true}, JSONDateStrategy::iso8601);
}
} // namespace

CanvasTabsController::CanvasTabsController(QSettings& defaults, QString deviceKey, QObject* parent)
    : QObject(parent), defaults_(defaults), deviceKey_(std::move(deviceKey)) {}

QString CanvasTabsController::storageKey(const QUuid& vaultID) const {
    return "canvas.tabs." + deviceKey_ + "." + vaultID.toString(QUuid::WithoutBraces).toLower();
}

void CanvasTabsController::bind(const QUuid& vaultID, ResolvePath resolvePath, IsVaultReady isVaultReady) {
    emit objectWillChange();
    vaultID_ = vaultID;
    resolvePath_ = std::move(resolvePath);
    isVaultReady_ = std::move(isVaultReady);
    CanvasTabStrip restored;
    hasStoredState_ = false;
    const QVariant value = defaults_.value(storageKey(vaultID));
    if (value.isValid()) {
        const QByteArray bytes = value.toByteArray();
        auto decoded = JSONDecoder(JSONDateStrategy::iso8601)
                           .decode<CanvasTabStrip>(std::string_view(bytes.constData(), bytes.size()));
        if (decoded) {
            restored = std::move(*decoded);
            hasStoredState_ = true;
        }
    }
    setStrip(std::move(restored));
}

QCoro::Task<bool> CanvasTabsController::openCanvas(QUrl url, bool inNewTab) {
    if (tutorialNavigationGuard_ && !co_await tutorialNavigationGuard_->allowsNavigation(url))
        co_return false;
    if (!loadCanvas)
        co_return false;
    const auto load = loadCanvas;
    co_return co_await load(std::move(url), inNewTab);
}

void CanvasTabsController::canvasDidLoad(const QUuid& canvasID, bool inNewTab) {
    loadedCanvasID_ = canvasID;
    if (isSwitching_)
        return;
    CanvasTabStrip next = strip_;
    next.show(canvasID, inNewTab);
    setStrip(std::move(next));
    store();
}

std::optional<QUrl> CanvasTabsController::selectedCanvasURL() const {
    const CanvasTab* tab = strip_.selectedTab();
    if (!tab || !resolvePath_)
        return std::nullopt;
    if (isVaultReady_ && !isVaultReady_())
        return std::nullopt;
    return resolvePath_(tab->canvasID());
}

void CanvasTabsController::setStrip(CanvasTabStrip strip) {
    emit objectWillChange();
    strip_ = std::move(strip);
    emit stripChanged(strip_);
}

void CanvasTabsController::store() {
    if (!vaultID_)
        return;
    auto bytes = stripEncoder().encode(strip_);
    if (!bytes)
        return;
    defaults_.setValue(storageKey(*vaultID_), QByteArray::fromStdString(*bytes));
    hasStoredState_ = true;
}

} // namespace vorn
