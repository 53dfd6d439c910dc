#include "Vorn/Canvas/CanvasCreationSession.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "VornCore/Canvas/Presentation/CanvasPlacement.h"

#include <QPointer>

namespace vorn {

namespace {

constexpr auto toolbarCreationSource = "toolbar_create_mac";

// Publishes a note the session created; the node stays on the canvas
// whatever happens here.
QCoro::Task<void> publishCreatedNode(NodeFactory& factory, CreatedNode created,
                                     QPointer<ToastManager> toasts) {
    const auto published = co_await factory.publishCreatedNote(std::move(created));
    if (published)
        co_return;
    VaultLog::error(QStringLiteral("Created Note publication failed"),
                    VaultLog::ErrorInfo(published.error()));
    ToastData toast;
    toast.message = QString::fromLatin1(CanvasCreationSession::publicationFailureMessage);
    toast.style = ToastStyle::error;
    toast.duration = 3.0;
    if (toasts)
        toasts->show(std::move(toast));
}

} // namespace

void CanvasCreationSession::setDraft(std::optional<Draft> draft) {
    draft_ = std::move(draft);
    emit draftChanged();
}

void CanvasCreationSession::setIsCommitting(bool value) {
    if (isCommitting_ == value)
        return;
    isCommitting_ = value;
    emit isCommittingChanged();
}

CanvasCreationSession::CanvasCreationSession(NodeFactory& nodeFactory, PostHogAnalyticsService& analytics,
                                             ToastManager& toasts, QObject* parent)
    : QObject(parent), nodeFactory_(nodeFactory), analytics_(analytics), toasts_(toasts) {}

void CanvasCreationSession::begin(RectangleCreationKind kind, Rect boundsWorld) {
    if (isCommitting_)
        return;
    const bool keepsRectangle = kind == RectangleCreationKind::region && !boundsWorld.isEmpty();
    const Rect bounds = keepsRectangle ? boundsWorld : normalizedCanvasNodeBounds(boundsWorld);
    setDraft(Draft{QUuid::createUuid(), kind, bounds, QString()});
}

QCoro::Task<std::expected<void, VaultError>> CanvasCreationSession::finish(FinishAction action,
                                                                           CanvasState& canvasState) {
    if (isCommitting_ || !draft_)
        co_return std::expected<void, VaultError>{};
    const Draft kept = *draft_;
    if (action == FinishAction::escape) {
        setDraft(std::nullopt);
        co_return std::expected<void, VaultError>{};
    }
    const QString title = kept.title.trimmed();
    if (kept.kind == RectangleCreationKind::node && title.isEmpty()) {
        if (action == FinishAction::clickAway)
            setDraft(std::nullopt);
        co_return std::expected<void, VaultError>{};
    }
    setIsCommitting(true);

    if (kept.kind == RectangleCreationKind::region) {
        canvasState.createGroup(title, kept.boundsWorld);
        setDraft(std::nullopt);
        setIsCommitting(false);
        co_return std::expected<void, VaultError>{};
    }

    const QPointer<CanvasCreationSession> self(this);
    // Both outlive the session, which may be gone after the wait.
    NodeFactory& factory = nodeFactory_;
    PostHogAnalyticsService& analytics = analytics_;
    const QPointer<CanvasState> canvas(&canvasState);
    const std::optional<QUrl> canvasPath = canvasState.currentCanvasPath();

    auto created = co_await factory.createNote(QString(), kept.boundsWorld, title, canvasState);
    if (!self) {
        // The window went while the note was made: nothing shows it.
        if (created)
            (void)factory.cancelCreatedNote(*created);
        co_return std::expected<void, VaultError>{};
    }
    if (!created) {
        setIsCommitting(false);
        co_return std::unexpected(created.error());
    }

    const bool sameDraft = draft_ && draft_->id == kept.id;
    const bool sameCanvas = canvas && canvas->currentCanvasPath() == canvasPath;
    if (!sameDraft || !sameCanvas) {
        if (auto removed = factory.cancelCreatedNote(*created); !removed) {
            setIsCommitting(false);
            co_return std::unexpected(removed.error());
        }
        setDraft(std::nullopt);
        setIsCommitting(false);
        co_return std::expected<void, VaultError>{};
    }

    QSet<QUuid> suppressed = canvas->content().nodeIDsWithSuppressedAppearAnimation();
    suppressed.insert(created->node.id);
    canvas->content().setNodeIDsWithSuppressedAppearAnimation(std::move(suppressed));
    if (!canvas->addNodeWithUndo(created->node, QString::fromLatin1(createNodeActionName), true)) {
        // Refused as a duplicate of a node already shown: the new note goes again.
        if (auto removed = factory.cancelCreatedNote(*created); !removed) {
            setIsCommitting(false);
            co_return std::unexpected(removed.error());
        }
        setDraft(std::nullopt);
        setIsCommitting(false);
        co_return std::expected<void, VaultError>{};
    }
    publishCreatedNode(factory, *created, QPointer(&toasts_));
    analytics.capture(
        QStringLiteral("canvas_node_created"),
        QVariantMap{{QStringLiteral("creation_source"), QString::fromLatin1(toolbarCreationSource)}});
    setDraft(std::nullopt);
    setIsCommitting(false);
    co_return std::expected<void, VaultError>{};
}

} // namespace vorn
