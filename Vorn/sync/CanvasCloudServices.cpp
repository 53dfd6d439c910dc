#include "Vorn/sync/CanvasCloudServices.h"

#include <QSettings>

namespace vorn {

bool isCloudSyncEnabled(const QSettings& defaults) {
    return defaults.value(QStringLiteral("vorn.cloudSyncEnabled"), true).toBool();
}

bool shouldSendKivoServerUpdates() {
    const QByteArray value = qgetenv("VORN_SEND_KIVO_SERVER_UPDATES").trimmed().toLower();
    return value != "0" && value != "false";
}

QCoro::Task<> CanvasCloudServices::retryPendingDeletions() {
    co_return;
}

QCoro::Task<int> CanvasCloudServices::registerCanvases(QString, bool, bool) {
    co_return 0;
}

QCoro::Task<> CanvasCloudServices::renameCanvas(QUrl, QString, QString) {
    co_return;
}

QCoro::Task<> CanvasCloudServices::syncCatalog(QString, bool, bool) {
    co_return;
}

} // namespace vorn
