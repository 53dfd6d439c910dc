#include "Vorn/AgentBridge/AgentBridge.h"

#include "Vorn/Platform/InstalledService.h"
#include "VornCore/Base/Log.h"

namespace vorn {

void AgentBridge::attach(CanvasState&) {}

void AgentBridge::handlePairingURL(const QUrl& url) {
    Log::print(QStringLiteral("⚠️ AgentBridge: ignored URL ") + url.toString(QUrl::RemoveQuery));
}

AgentBridge& AgentBridge::shared() {
    return InstalledService<AgentBridge>::get();
}

void AgentBridge::setShared(AgentBridge* bridge) {
    InstalledService<AgentBridge>::install(bridge);
}

} // namespace vorn
