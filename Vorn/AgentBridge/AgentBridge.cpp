#include "Vorn/AgentBridge/AgentBridge.h"

#include "VornCore/Base/Log.h"

namespace vorn {

void AgentBridge::attach(CanvasState&) {}

void AgentBridge::handlePairingURL(const QUrl& url) {
    Log::print(QStringLiteral("⚠️ AgentBridge: ignored URL ") + url.toString(QUrl::RemoveQuery));
}

} // namespace vorn
