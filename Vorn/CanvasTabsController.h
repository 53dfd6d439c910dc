#pragma once

// The controller of a window's canvas tab strip: which canvases are open in
// tabs, bound to one Vault at a time by that Vault's sidecar record
// identifier. It keeps the strip of each Vault in the user defaults.
//
// Stored value: key "canvas.tabs." + device key + "." + lower-case Vault
// UUID, the compact JSON of the CanvasTabStrip. A value that does not decode
// is treated as no stored state.
//
// Published: `strip` (stripChanged) and the change signal objectWillChange,
// which is sent before every change of the strip or the binding.
//
// Owns nothing it is given: the settings object and the tutorial guard
// outlive the controller. GUI thread only.

#include "VornCore/Canvas/Presentation/CanvasTabStrip.h"

#include <QObject>
#include <QSet>
#include <QSettings>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class TutorialNavigationGuard;

class CanvasTabsController : public QObject {
    Q_OBJECT
public:
    using ResolvePath = std::function<std::optional<QUrl>(const QUuid& canvasID)>;
    using IsVaultReady = std::function<bool()>;

    CanvasTabsController(QSettings& defaults, QString deviceKey, QObject* parent = nullptr);

    const CanvasTabStrip& strip() const { return strip_; }
    // A stored strip was restored for the bound Vault.
    bool hasStoredState() const { return hasStoredState_; }
    const std::optional<QUuid>& boundVaultID() const { return vaultID_; }
    // The last canvas reported loaded.
    const std::optional<QUuid>& loadedCanvasID() const { return loadedCanvasID_; }

    TutorialNavigationGuard* tutorialNavigationGuard() const { return tutorialNavigationGuard_; }
    void setTutorialNavigationGuard(TutorialNavigationGuard* guard) { tutorialNavigationGuard_ = guard; }

    // Binds the Vault and restores its stored strip (an empty strip and no
    // stored state when none is stored).
    void bind(const QUuid& vaultID, ResolvePath resolvePath, IsVaultReady isVaultReady);
    // Records the loaded canvas and, unless a tab switch is in progress,
    // shows it in the strip (in a new tab when asked) and stores the strip.
    void canvasDidLoad(const QUuid& canvasID, bool inNewTab);
    // The selected tab's canvas through the resolving closure, or nothing
    // (also while the bound Vault is not ready).
    std::optional<QUrl> selectedCanvasURL() const;
    // The standardised file URLs of the canvases open in tabs, each tab's
    // canvas resolved through the resolving closure (empty before binding).
    QSet<QUrl> openCanvasURLs() const;

    // Opens the canvas file: asks the tutorial guard first, then runs the
    // load closure (which shows the loaded canvas through canvasDidLoad).
    // False when the guard refuses, no load closure is installed or the
    // load fails. The controller must outlive the call.
    QCoro::Task<bool> openCanvas(QUrl url, bool inNewTab);
    // Loads a canvas file into the window, in a new tab when asked; true
    // when it opened. Installed by the Vault coordinator's binding.
    std::function<QCoro::Task<bool>(QUrl url, bool inNewTab)> loadCanvas;

    // Marks a switch started by the strip itself; canvasDidLoad then leaves
    // the strip alone.
    void setSwitching(bool switching) { isSwitching_ = switching; }
    bool isSwitching() const { return isSwitching_; }

    QString storageKey(const QUuid& vaultID) const;

signals:
    void objectWillChange();
    void stripChanged(const vorn::CanvasTabStrip& strip);

private:
    void setStrip(CanvasTabStrip strip);
    void store();

    QSettings& defaults_;
    QString deviceKey_;
    CanvasTabStrip strip_;
    bool hasStoredState_ = false;
    bool isSwitching_ = false;
    std::optional<QUuid> vaultID_;
    std::optional<QUuid> loadedCanvasID_;
    ResolvePath resolvePath_;
    IsVaultReady isVaultReady_;
    TutorialNavigationGuard* tutorialNavigationGuard_ = nullptr;
};

} // namespace vorn
