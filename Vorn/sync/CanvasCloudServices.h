#pragma once

// What the Vault browser asks of the cloud canvas services, and the two
// switches that decide whether anything is sent at all.
//
// `CanvasCloudServices` bundles canvas registration and renaming, the canvas
// catalogue and the queued cloud deletions behind one narrow interface.
// This base sends nothing and registers nothing (returning zero), as the
// application's does until the sync side gives it its services. GUI thread
// only.

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

class QSettings;

namespace vorn {

// The user default "vorn.cloudSyncEnabled"; true when unset.
bool isCloudSyncEnabled(const QSettings& defaults);
// The build's switch for sending updates to the sync server: the
// environment variable "VORN_SEND_KIVO_SERVER_UPDATES" ("0" or "false"
// turns it off); true when absent.
bool shouldSendKivoServerUpdates();

class CanvasCloudServices {
public:
    virtual ~CanvasCloudServices() = default;

    // Sends the cloud canvas deletions still queued.
    virtual QCoro::Task<> retryPendingDeletions();
    // Registers the open Vault and its canvases; how many were registered.
    virtual QCoro::Task<int> registerCanvases(QString accessToken, bool force, bool smokeLoop);
    virtual QCoro::Task<> renameCanvas(QUrl canvasURL, QString title, QString accessToken);
    virtual QCoro::Task<> syncCatalog(QString accessToken, bool force, bool smokeLoop);
};

} // namespace vorn
