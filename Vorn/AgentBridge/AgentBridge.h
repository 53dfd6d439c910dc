#pragma once

// The local agent bridge as the application entry reaches it: the window's
// canvas state is attached once the window shows, and pairing URLs are
// handed over.
//
// Until the bridge's server is built in, the application's bridge listens
// nowhere and pairs nothing (a pairing URL is logged and ignored). GUI
// thread only.

#include <QUrl>

namespace vorn {

class CanvasState;

class AgentBridge {
public:
    virtual ~AgentBridge() = default;

    // Keeps the canvas state weakly and starts the loopback listener.
    virtual void attach(CanvasState& canvasState);
    // Starts the pairing of a pairing URL; logs and ignores any other URL.
    virtual void handlePairingURL(const QUrl& url);
};

} // namespace vorn
