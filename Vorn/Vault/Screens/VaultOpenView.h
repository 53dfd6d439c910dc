#pragma once

// "Open an Existing Vault": every Vault the user can open, sorted by name,
// the Vaults with a sidecar on this device (found or not) and the account's
// Vaults this device lacks. A row hands its Vault to the coordinator, which
// opens, locates or downloads it. The screen keeps the account's part fresh
// itself: it refreshes the directory when it comes on screen, whenever the
// session changes, and on its Refresh button (one refresh at a time).
//
// The screen fades in when shown and takes input only then; it is disabled
// while the coordinator has a folder panel open or switches Vaults. The
// catalogue is the REST client unless one is given. GUI thread only; every
// collaborator outlives the view.

#include "Vorn/Vault/Services/Manager/VaultDirectory.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QVBoxLayout;

namespace vorn {

class AuthCoordinator;
class AuthState;
class ErrorCallout;
class ThemeManager;
class VaultCatalogService;
class VaultCoordinator;
class VaultManager;
class VornPresentationButton;

class VaultOpenView final : public QWidget {
    Q_OBJECT

public:
    VaultOpenView(VaultManager& vault, VaultDirectory& directory, VaultCoordinator& coordinator,
                  AuthState& auth, AuthCoordinator& authCoordinator, ThemeManager& theme,
                  std::function<void()> goBack, QWidget* parent = nullptr);
    ~VaultOpenView() override;

    struct Status {
        QString text;
        QString symbol;
        friend bool operator==(const Status&, const Status&) = default;
    };
    static Status statusText(const VaultDirectory::Item& item);

    // The rows as drawn now: this device's sidecars merged with the account.
    std::vector<VaultDirectory::Item> items() const;
    bool isRefreshing() const { return isRefreshing_; }
    bool showsDirectory() const { return showsDirectory_; }
    // The content's opacity while it fades in.
    double contentOpacity() const;
    // Used in place of the REST client (tests); not owned. A refresh the
    // view started runs on after the view is gone: the catalogue must
    // outlive the listings it was asked for.
    void setCatalog(VaultCatalogService* catalog) { catalog_ = catalog; }

    QCoro::Task<> refresh();
    void choose(const VaultDirectory::Item& item);

    VornPresentationButton* refreshButton() const { return refreshButton_; }
    VornPresentationButton* backButton() const { return backButton_; }
    VornPresentationButton* signInButton() const { return signInButton_; }
    ErrorCallout* errorCallout() const { return errorCallout_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QLabel* refreshingLabel() const { return refreshingLabel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildRows();
    void sync();
    void applyTheme();
    void startRefresh();

    VaultManager& vault_;
    VaultDirectory& directory_;
    VaultCoordinator& coordinator_;
    AuthState& auth_;
    AuthCoordinator& authCoordinator_;
    ThemeManager& theme_;
    std::function<void()> goBack_;
    VaultCatalogService* catalog_ = nullptr;
    bool isRefreshing_ = false;
    bool showsDirectory_ = false;

    QWidget* content_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    VornPresentationButton* backButton_ = nullptr;
    QLabel* title_ = nullptr;
    VornPresentationButton* refreshButton_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* refreshingLabel_ = nullptr;
    ErrorCallout* errorCallout_ = nullptr;
    VornPresentationButton* signInButton_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
};

} // namespace vorn
