#pragma once

// The window's presentation of the Vault lifecycle screens: the
// missing-Vault screen over the whole window while the coordinator names a
// missing Vault and no Vault is open; otherwise, while no Vault is open, a
// plain background during the launch restore and the start screen after it;
// the sync disclosure dialog ("Enable sync for <folder>?") while a picked
// folder waits for it; the creation sheet in a 440-point
// modal while a draft exists that does not wait for sign-in (not dismissable
// while a Vault switch runs; dismissing it otherwise cancels the creation);
// and the draft's return from the sign-in screen.
//
// Over the screens it lays a busy cover (the canvas background, without a
// fade) while a Vault is restored or switched or a canvas is installed; the
// cover also keeps clicks from what lies under it. Above the cover, at the
// bottom, a banner shows the coordinator's error (whichever form owns it) or
// else its notice, with "Dismiss", which clears what it shows.
//
// It draws nothing itself: its screens, cover, banner and modals are
// children of one host widget that spans the window and takes input only
// where one of them is shown (its mask). The window stacks the host above
// its own layers (`host()`). GUI thread only; every collaborator outlives it.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace vorn {

class AuthCoordinator;
class AuthState;
class CanvasState;
class MissingVaultView;
class VaultStartView;
class ThemeManager;
class VaultCoordinator;
class VaultDirectory;
class VaultManager;
class VornModal;

// The message banner: the text centred over a bordered "Dismiss", 8 points
// apart, 20 points of padding, on the theme's surface in an 18-point rounded
// rectangle.
class VaultFlowBanner final : public QWidget {
    Q_OBJECT

public:
    VaultFlowBanner(ThemeManager& theme, QWidget* parent);

    void setMessage(const QString& message);
    QString message() const;
    QPushButton* dismissButton() const { return dismiss_; }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    ThemeManager& theme_;
    QLabel* message_ = nullptr;
    QPushButton* dismiss_ = nullptr;
};

class VaultFlowPresentation final : public QObject {
    Q_OBJECT

public:
    VaultFlowPresentation(QWidget& window, VaultCoordinator& coordinator, VaultManager& vault,
                          VaultDirectory& directory, AuthState& auth, AuthCoordinator& authCoordinator,
                          ThemeManager& theme, CanvasState& canvasState);
    ~VaultFlowPresentation() override;

    MissingVaultView* missingVaultView() const;
    VaultStartView* startView() const;
    // The busy cover; none while nothing is restored, switched or installed.
    QWidget* busyCover() const;
    // The message banner; none while there is neither an error nor a notice.
    VaultFlowBanner* banner() const;
    // The one widget that holds everything above; hidden while it shows nothing.
    QWidget* host() const { return host_; }
    // Takes input and paints only where something is shown; call it after
    // the window showed the host as one of its layers.
    void updateHostMask();
    VornModal* syncDisclosureModal() const { return disclosureModal_; }
    // "Enable sync for " + the waiting folder's name (or "this vault") + "?".
    static QString syncDisclosureTitle(const std::optional<QUrl>& folder);
    VornModal* creationModal() const { return creationModal_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    QWidget& window_;
    VaultCoordinator& coordinator_;
    VaultManager& vault_;
    VaultDirectory& directory_;
    AuthState& auth_;
    AuthCoordinator& authCoordinator_;
    ThemeManager& theme_;
    CanvasState& canvasState_;
    void placeCover(QWidget* cover);
    void placeBanner();

    QWidget* host_ = nullptr;
    QPointer<MissingVaultView> missing_;
    QPointer<VaultStartView> start_;
    QPointer<QWidget> busy_;
    QPointer<VaultFlowBanner> banner_;
    VornModal* disclosureModal_ = nullptr;
    VornModal* creationModal_ = nullptr;
};

} // namespace vorn
