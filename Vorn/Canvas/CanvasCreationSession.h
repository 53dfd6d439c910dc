#pragma once

// The inline creation of a note node or a region whose name the user types
// in place. `begin` shows a draft; the inline title editor writes the
// draft's title through setDraft and ends it with `finish`:
//
//   escape      drops the draft
//   clickAway   drops a node draft with an empty title, else commits
//   returnKey   keeps a node draft with an empty title, else commits
//
// A region becomes a group primitive of the live model at once. A node
// awaits the node factory's note creation; if the draft or the open canvas
// changed meanwhile the created note is withdrawn again, else the node is
// added with one undo step "Create Node" (undo discards its file) and the
// note is published in a task of its own, whose failure only shows a toast.
// While `isCommitting` holds, `begin` and `finish` are ignored.
//
// One session per main window, which hands it the window's toasts. GUI
// thread only; `finish` resumes there. The node factory the notes are made
// with, and the analytics that counts them, outlive the session and the
// publications it starts.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"
#include "VornCore/Vault/VaultError.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <expected>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class ToastManager;

class CanvasState;
class NodeFactory;
class PostHogAnalyticsService;

class CanvasCreationSession final : public QObject {
    Q_OBJECT
public:
    struct Draft {
        QUuid id;
        RectangleCreationKind kind = RectangleCreationKind::node;
        Rect boundsWorld;
        QString title;

        friend bool operator==(const Draft&, const Draft&) = default;
    };

    enum class FinishAction { returnKey, clickAway, escape };

    static constexpr const char* createNodeActionName = "Create Node";
    static constexpr const char* publicationFailureMessage = "Node saved. Sync could not finish.";

    CanvasCreationSession(NodeFactory& nodeFactory, PostHogAnalyticsService& analytics, ToastManager& toasts,
                          QObject* parent = nullptr);

    const std::optional<Draft>& draft() const { return draft_; }
    // Publishes every change (the inline editor writes the title here).
    void setDraft(std::optional<Draft> draft);
    bool isCommitting() const { return isCommitting_; }

    // A new draft with an empty title, replacing any earlier one. A node
    // draft, and a region draft of an empty rectangle, take the normalised
    // node bounds (same centre, at least 180 × 100).
    void begin(RectangleCreationKind kind, Rect boundsWorld);

    // Ends the draft in `canvasState` as described above. Fails with the
    // factory's error when the note could not be created (the draft stays)
    // or a withdrawn note could not be removed.
    [[nodiscard]] QCoro::Task<std::expected<void, VaultError>> finish(FinishAction action,
                                                                      CanvasState& canvasState);

signals:
    void draftChanged();
    void isCommittingChanged();

private:
    void setIsCommitting(bool value);

    NodeFactory& nodeFactory_;
    PostHogAnalyticsService& analytics_;
    ToastManager& toasts_;
    std::optional<Draft> draft_;
    bool isCommitting_ = false;
};

} // namespace vorn
