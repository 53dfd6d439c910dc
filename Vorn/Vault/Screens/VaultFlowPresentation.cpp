#include "Vorn/Vault/Screens/VaultFlowPresentation.h"

#include "Vorn/Vault/Screens/MissingVaultView.h"
#include "Vorn/Vault/Screens/VaultCreationSheet.h"
#include "Vorn/Vault/Screens/VaultStartView.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/settings/ThemeManager.h"
#include "Vorn/views/ToastManager.h"
#include "Vorn/views/VornDialog.h"
#include "Vorn/views/VornModal.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace vorn {

VaultFlowPresentation::VaultFlowPresentation(QWidget& window, VaultCoordinator& coordinator,
                                             VaultManager& vault, VaultDirectory& directory, AuthState& auth,
                                             AuthCoordinator& authCoordinator, ThemeManager& theme,
                                             ToastManager& toasts)
    : QObject(&window), window_(window), coordinator_(coordinator), vault_(vault), directory_(directory),
      auth_(auth), authCoordinator_(authCoordinator), theme_(theme), toasts_(toasts) {
    creationModal_ = new VornModal(
        &window_, 440, false,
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
        &window_, 400, false,
        [this]() -> QWidget* {
            QPointer<VaultCoordinator> coordinator(&coordinator_);
            const auto keepSyncOff = [coordinator] {
                if (coordinator)
                    coordinator->setFirstPickDisclosure(std::nullopt);
            };
            return new VornDialog(
                syncDisclosureTitle(coordinator_.firstPickDisclosure()),
                QStringLiteral(
                    "Notes and canvases in this folder sync with your account and your other devices."),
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

QWidget* VaultFlowPresentation::restoreBackground() const {
    return restoring_.data();
}

QString VaultFlowPresentation::syncDisclosureTitle(const std::optional<QUrl>& folder) {
    const QString name = folder ? folder->fileName() : QString();
    return QStringLiteral("Enable sync for ") + (folder ? name : QStringLiteral("this vault")) +
           QStringLiteral("?");
}

namespace {

// The window's background alone, while the launch restore decides what to show.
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

} // namespace

void VaultFlowPresentation::placeCover(QWidget* cover) {
    cover->setGeometry(window_.rect());
    cover->show();
    cover->raise();
}

bool VaultFlowPresentation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Resize)
        for (QWidget* cover : {static_cast<QWidget*>(missing_.data()), static_cast<QWidget*>(start_.data()),
                               restoring_.data()})
            if (cover)
                cover->setGeometry(window_.rect());
    return QObject::eventFilter(watched, event);
}

void VaultFlowPresentation::sync() {
    const auto& missing = coordinator_.missingVault();
    const bool showMissing = missing && !vault_.isInitialized();
    if (showMissing && (!missing_ || missing_->missing() != *missing)) {
        delete missing_.data();
        missing_ =
            new MissingVaultView(*missing, directory_.remoteVaultIDs(), coordinator_, theme_, &window_);
        missing_->setGeometry(window_.rect());
        missing_->show();
        missing_->raise();
    } else if (!showMissing && missing_) {
        delete missing_.data();
    }
    const bool noVault = !showMissing && !vault_.isInitialized();
    const bool showRestoring = noVault && coordinator_.isRestoringVault();
    if (showRestoring && !restoring_)
        placeCover(restoring_ = new FlowRestoreBackground(theme_, &window_));
    else if (!showRestoring && restoring_)
        delete restoring_.data();
    const bool showStart = noVault && !coordinator_.isRestoringVault();
    if (showStart && !start_)
        placeCover(start_ = new VaultStartView(vault_, directory_, coordinator_, auth_, authCoordinator_,
                                               theme_, &window_));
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

    const std::optional<VaultError> error = coordinator_.windowLevelError();
    const std::optional<QString> text =
        error ? std::optional<QString>(error->errorDescription()) : std::nullopt;
    if (text && text != shownError_) {
        ToastData toast;
        toast.message = *text;
        toast.style = ToastStyle::error;
        toast.duration = 4.0;
        toasts_.show(std::move(toast));
    }
    shownError_ = text;

    // A notice waits behind an error and shows once none is up.
    const std::optional<QString>& notice = coordinator_.notice();
    if (!text && notice && notice != shownNotice_) {
        ToastData toast;
        toast.message = *notice;
        toast.style = ToastStyle::info;
        toast.duration = 4.0;
        toasts_.show(std::move(toast));
        shownNotice_ = notice;
    } else if (!notice) {
        shownNotice_.reset();
    }
}

} // namespace vorn
