#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "VornCore/Vault/PathUtils.h"

namespace vorn {

QSet<QUrl> CanvasTabsController::openCanvasURLs() const {
    QSet<QUrl> urls;
    for (const QUuid& canvasID : strip_.openCanvasIDs())
        if (const std::optional<QUrl> url = resolve(canvasID))
            urls.insert(QUrl::fromLocalFile(PathUtils::standardizedPath(*url)));
    return urls;
}

} // namespace vorn
