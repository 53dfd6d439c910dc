#include "Vorn/Vault/Screens/VaultFlowPresentation.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Screens/MissingVaultView.h"
#include "Vorn/Vault/Screens/VaultCreationSheet.h"
#include "Vorn/Vault/Screens/VaultStartView.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/views/VornDialog.h"
#include "Vorn/views/VornModal.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace vorn {

VaultFlowPresentation::VaultFlowPresentation(QWidget& window, VaultCoordinator& coordinator,
                                             VaultManager& vault, VaultDirectory& directory, AuthState& auth,
                                             AuthCoordinator& authCoordinator, ThemeManager& theme,
                                             CanvasState& canvasState)
    : QObject(&window), window_(window), coordinator_(coordinator), vault_(vault), directory_(directory),
      auth_(auth), authCoordinator_(authCoordinator), theme_(theme), canvasState_(canvasState) {
    host_ = new QWidget(&window_);
    host_->setObjectName(QStringLiteral("vaultFlowHost"));
    host_->setGeometry(window_.rect());
    host_->installEventFilter(this);
    creationModal_ = new VornModal(
        host_, 440, false,
        [this]() -> QWidget* {
            return new VaultCreationSheet(coordinator_, auth_, authCoordinator_, directory_, theme_);
        },
        theme_);
    connect(creationModal_, &VornModal::presentedChanged, this, [this](bool shown) {
        const auto& draft = coordinator_.creationDraft();
        if (!shown && draft && !draft->awaitingSignIn)
            coordinator_.cancelVaultCreation();
    });
    disclosureModal_ = new VornModal(
        host_, 440, false,
        [this]() -> QWidget* {
            QPointer<VaultCoordinator> coordinator(&coordinator_);
            const auto keepSyncOff = [coordinator] {
                if (coordinator)
                    coordinator->setFirstPickDisclosure(std::nullopt);
            };
            return new VornDialog(
                syncDisclosureTitle(coordinator_.firstPickDisclosure()),
                QStringLiteral("This uploads this vault's notes and canvases to your Vorn account so you can "
                               "use them on your other devices."),
                std::nullopt, QString(),
                {VornDialogAction{QStringLiteral("Cancel"), VornButtonRole::cancel, true, false, keepSyncOff},
                 VornDialogAction{QStringLiteral("Enable sync"), std::nullopt, true, true,
                                  [coordinator] {
                                      if (coordinator)
                                          coordinator->confirmFirstPickDisclosure();
                                  }}},
                keepSyncOff, theme_);
        },
        theme_);
    connect(disclosureModal_, &VornModal::presentedChanged, this, [this](bool shown) {
        if (!shown)
            coordinator_.setFirstPickDisclosure(std::nullopt);
    });
    connect(&coordinator_, &VaultCoordinator::changed, this, &VaultFlowPresentation::sync);
    connect(&vault_, &VaultManager::isInitializedChanged, this, &VaultFlowPresentation::sync);
    connect(&canvasState_, &CanvasState::isInstallingLoadedCanvasChanged, this, &VaultFlowPresentation::sync);
    connect(&directory_, &VaultDirectory::remoteVaultsChanged, this, [this] {
        if (missing_)
            missing_->setAccountVaultIDs(directory_.remoteVaultIDs());
    });
    // Coming back from the sign-in screen resumes a draft that waited for it.
    connect(&authCoordinator_, &AuthCoordinator::routeChanged, this, [this](AuthCoordinator::Route route) {
        if (route == AuthCoordinator::Route::content)
            coordinator_.resumeVaultCreation(auth_.session().has_value());
    });
    window_.installEventFilter(this);
    coordinator_.resumeVaultCreation(auth_.session().has_value());
    sync();
}

VaultFlowPresentation::~VaultFlowPresentation() {
    window_.removeEventFilter(this);
}

MissingVaultView* VaultFlowPresentation::missingVaultView() const {
    return missing_.data();
}

VaultStartView* VaultFlowPresentation::startView() const {
    return start_.data();
}

QWidget* VaultFlowPresentation::busyCover() const {
    return busy_.data();
}

VaultFlowBanner* VaultFlowPresentation::banner() const {
    return banner_.data();
}

QString VaultFlowPresentation::syncDisclosureTitle(const std::optional<QUrl>& folder) {
    const QString name = folder ? folder->fileName() : QString();
    return QStringLiteral("Enable sync for ") + (folder ? name : QStringLiteral("this vault")) +
           QStringLiteral("?");
}

namespace {

// The window's background alone: while the launch restore decides what to
// show, and as the busy cover.
class FlowRestoreBackground final : public QWidget {
public:
    FlowRestoreBackground(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), theme_.selectedTheme().canvasBgColor);
    }

private:
    ThemeManager& theme_;
};

// The banner keeps off the window's edges by this much.
constexpr int flowBannerMargin = 16;
constexpr int flowBannerMaxWidth = 520;

} // namespace

VaultFlowBanner::VaultFlowBanner(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter);
    QFont callout = message_->font();
    callout.setPixelSize(15);
    message_->setFont(callout);
    dismiss_ = new QPushButton(QStringLiteral("Dismiss"), this);
    dismiss_->setCursor(Qt::PointingHandCursor);
    column->addWidget(message_);
    column->addWidget(dismiss_, 0, Qt::AlignHCenter);
    connect(dismiss_, &QPushButton::clicked, this, &VaultFlowBanner::dismissed);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &VaultFlowBanner::applyTheme);
    applyTheme();
}

void VaultFlowBanner::setMessage(const QString& message) {
    message_->setText(message);
}

QString VaultFlowBanner::message() const {
    return message_->text();
}

void VaultFlowBanner::applyTheme() {
    const ThemeProtocol& colours = theme_.selectedTheme();
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, colours.nodeTitleTextColor);
    message_->setPalette(palette);
    // The bordered style, tinted with the brand accent.
    dismiss_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                       " border-radius: 6px; padding: 4px 14px; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(colours.brandAccent.name(), withOpacity(colours.brandAccent, 0.5).name(QColor::HexArgb),
                 withOpacity(colours.brandAccent, 0.15).name(QColor::HexArgb)));
    update();
}

void VaultFlowBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 18, 18);
    painter.fillPath(shape, theme_.selectedTheme().uiSurface);
}

void VaultFlowPresentation::placeBanner() {
    if (!banner_)
        return;
    const int width =
        std::min({banner_->sizeHint().width(), flowBannerMaxWidth, host_->width() - 2 * flowBannerMargin});
    const int height =
        banner_->heightForWidth(width) > 0 ? banner_->heightForWidth(width) : banner_->sizeHint().height();
    banner_->setGeometry((host_->width() - width) / 2, host_->height() - flowBannerMargin - height, width,
                         height);
}

void VaultFlowPresentation::placeCover(QWidget* cover) {
    cover->setGeometry(host_->rect());
    cover->show();
    cover->raise();
}

bool VaultFlowPresentation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Resize) {
        host_->setGeometry(window_.rect());
        for (QWidget* cover :
             {static_cast<QWidget*>(missing_.data()), static_cast<QWidget*>(start_.data()), busy_.data()})
            if (cover)
                cover->setGeometry(host_->rect());
        placeBanner();
        updateHostMask();
    } else if (watched == host_ && event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
    } else if (watched == host_ && event->type() == QEvent::ChildRemoved) {
        // Deferred: the removed child may still count as shown right now.
        QMetaObject::invokeMethod(this, &VaultFlowPresentation::updateHostMask, Qt::QueuedConnection);
    } else if (watched->parent() == host_ &&
               (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
                event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        updateHostMask();
    }
    return QObject::eventFilter(watched, event);
}

void VaultFlowPresentation::sync() {
    const auto& missing = coordinator_.missingVault();
    const bool showMissing = missing && !vault_.isInitialized();
    if (showMissing && (!missing_ || missing_->missing() != *missing)) {
        delete missing_.data();
        missing_ = new MissingVaultView(*missing, directory_.remoteVaultIDs(), coordinator_, theme_, host_);
        placeCover(missing_);
    } else if (!showMissing && missing_) {
        delete missing_.data();
    }
    // During the launch restore the busy cover below is the plain background.
    const bool noVault = !showMissing && !vault_.isInitialized();
    const bool showStart = noVault && !coordinator_.isRestoringVault();
    if (showStart && !start_)
        placeCover(start_ = new VaultStartView(vault_, directory_, coordinator_, auth_, authCoordinator_,
                                               theme_, host_));
    else if (!showStart && start_)
        delete start_.data();

    // The first pick of a folder asks whether it may sync.
    const bool asks = coordinator_.firstPickDisclosure().has_value();
    if (asks != disclosureModal_->isPresented())
        disclosureModal_->setPresented(asks);

    const auto& draft = coordinator_.creationDraft();
    const bool showSheet = draft && !draft->awaitingSignIn;
    creationModal_->setDismissalDisabled(coordinator_.isSwitchingVault());
    if (showSheet != creationModal_->isPresented())
        creationModal_->setPresented(showSheet);

    // Busy: the cover lies over the screens (and takes their clicks), below
    // the banner and the modals. It comes and goes at once, without a fade.
    const bool busy = coordinator_.isRestoringVault() || coordinator_.isSwitchingVault() ||
                      canvasState_.isInstallingLoadedCanvas();
    if (busy && !busy_)
        placeCover(busy_ = new FlowRestoreBackground(theme_, host_));
    else if (!busy && busy_)
        delete busy_.data();

    // The banner shows the error whichever form owns it, else the notice.
    const std::optional<VaultError>& error = coordinator_.error();
    const std::optional<QString>& notice = coordinator_.notice();
    const std::optional<QString> message = error ? std::optional<QString>(error->errorDescription()) : notice;
    if (message && !banner_) {
        banner_ = new VaultFlowBanner(theme_, host_);
        connect(banner_, &VaultFlowBanner::dismissed, this, [this] {
            if (coordinator_.error())
                coordinator_.setError(std::nullopt, std::nullopt);
            else
                coordinator_.setNotice(std::nullopt);
        });
    } else if (!message && banner_) {
        delete banner_.data();
    }
    if (banner_) {
        banner_->setMessage(*message);
        placeBanner();
        banner_->show();
        banner_->raise();
    }
    // The modals stay above the cover and the banner.
    for (VornModal* modal : {creationModal_, disclosureModal_})
        if (modal->isPresented())
            modal->raise();
    updateHostMask();
}

void VaultFlowPresentation::updateHostMask() {
    QRegion shown;
    for (QObject* child : host_->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isHidden())
            shown += widget->geometry();
    if (shown.isEmpty()) {
        host_->hide();
        return;
    }
    host_->setMask(shown);
    host_->show();
    host_->raise();
}

} // namespace vorn
