#pragma once

// Helpers for the tests of the canvas state's operations: nodes put on the
// canvas directly, the kinds of the recorded CRDT operations, printed log
// lines, and recording doubles of the toast manager, the analytics service
// and the CRDT coordinator.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Window/CanvasNoticeToasts.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "VornCore/Base/Log.h"

#include "CanvasItemTestSupport.h"
#include "EventLoopTestSupport.h"
#include "VaultManagerTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <gtest/gtest.h>
#include <mutex>
#include <qcoro/qcorosignal.h>
#include <string>
#include <vector>

namespace vorn::testing {

// Puts the nodes on the canvas directly (no operations recorded).
inline void placeNodes(CanvasState& state, std::vector<NoteNode> nodes) {
    state.content().setNodes(std::move(nodes));
    state.rebuildNodeMapFromNodes();
    state.operations().discardPendingCRDTOperations();
}

inline std::vector<CanvasCRDTOperation::Kind> recordedKinds(const CanvasState& state) {
    std::vector<CanvasCRDTOperation::Kind> kinds;
    for (const auto& op : state.operations().pendingCRDTOperations())
        kinds.push_back(op.kind());
    return kinds;
}

// Every toast shown while alive: by the manager given to the object under
// test and, when a canvas state is given, by this object's own manager,
// which the state's notices are wired to as the window wires them.
class ShownToasts {
public:
    explicit ShownToasts(ToastManager& source) { watch(source); }
    explicit ShownToasts(CanvasState& state) {
        connections_.push_back(showCanvasNotices(state.requests(), manager));
        watch(manager);
    }
    ShownToasts(CanvasState& state, ToastManager& source) : ShownToasts(state) { watch(source); }
    ~ShownToasts() {
        for (const auto& connection : connections_)
            QObject::disconnect(connection);
    }
    std::vector<QString> messages() const {
        std::vector<QString> all;
        for (const auto& t : toasts)
            all.push_back(t.message);
        return all;
    }
    // Shows the notices of the given state.
    ToastManager manager;
    std::vector<ToastData> toasts;

private:
    void watch(ToastManager& source) {
        connections_.push_back(QObject::connect(&source, &ToastManager::toastShown,
                                                [this](const ToastData& toast) { toasts.push_back(toast); }));
    }
    std::vector<QMetaObject::Connection> connections_;
};

class RecordingAnalytics final : public PostHogAnalyticsService {
public:
    void capture(const QString& event, const QVariantMap& properties) override {
        events.emplace_back(event, properties);
    }
    std::vector<std::pair<QString, QVariantMap>> events;
};

// Records publishNoteContent calls; given to the canvas state under test.
class RecordingPublishCoordinator final : public CRDTCoordinator {
public:
    QCoro::Task<std::expected<void, QString>> publishNoteContent(QString text, QUrl noteURL,
                                                                 VaultManager&) override {
        published.emplace_back(text, noteURL);
        co_return std::expected<void, QString>{};
    }
    std::vector<std::pair<QString, QUrl>> published;
};

// Opens when told; the fake factory waits for it when armed.
class Gate final : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Makes reference nodes centred on the point, titled after the file, after
// an optional hook and an optional gate.
class FakeNodeFactory final : public NodeFactory {
public:
    FakeNodeFactory() : NodeFactory(VaultManager::shared(), CRDTCoordinator::shared()) {}
    QCoro::Task<NoteNode> createReferenceNode(FileType, QString relativePath, Point at,
                                              const CanvasStateAccess&) override {
        requests.emplace_back(relativePath, at);
        if (onRequest)
            onRequest(relativePath);
        if (gate)
            co_await qCoro(gate, &Gate::opened);
        NoteNode node = NoteNode::make(QUuid::createUuid(), QFileInfo(relativePath).completeBaseName(),
                                       Rect::centered(at, Size{120, 60}));
        node.ref = relativePath;
        co_return node;
    }
    std::vector<std::pair<QString, Point>> requests;
    std::function<void(const QString&)> onRequest;
    Gate* gate = nullptr;
};

} // namespace vorn::testing
