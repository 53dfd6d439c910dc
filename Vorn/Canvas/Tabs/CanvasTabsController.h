#pragma once

// The canvas tabs of one window: which canvases are open in tabs, each with
// its own back and forward history, and which tab is selected. Every change
// of the canvas the window shows goes through this controller: opening,
// moving between tabs, closing a tab and reconciling the tabs with the
// Vault. Each of them asks the tutorial's navigation guard first and then
// runs as one step of the window's switch queue (performSwitch), one step at
// a time; the strip is replaced and stored only after the new canvas loaded.
//
// Operations that change the shown canvas answer true when the window ends on
// the selected tab's canvas (also when nothing had to be done) and false when
// they were refused, cancelled or failed. They check their change on a copy
// of the strip first and re-apply it in the queued step, so a refused or
// failed operation leaves the strip and the stored tabs as they were and
// shows no message of its own (the installed loader reports its failures).
//
// Stored value: key "canvas.tabs." + device key + "." + the bound Vault's
// UUID as upper-case text with hyphens ("canvas.tabs.mac.6F9619FF-8B86-...");
// the value is the compact JSON of the CanvasTabStrip as bytes. A value that
// does not decode counts as a stored, empty strip and is overwritten at once.
//
// Published: `strip` (stripChanged), `isSwitching`, `renamingTabID` and
// `pendingTitles`, each announced by objectWillChange before the change.
//
// Owns nothing it is given: the settings object and the tutorial guard
// outlive the controller, and the installed functions hold what they use
// weakly. Asynchronous operations take a cancellation token standing in for
// the caller's task; the controller must outlive every call. GUI thread only.

#include "Vorn/Platform/CancellationToken.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentError.h"
#include "VornCore/Canvas/Presentation/CanvasTabStrip.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class TaskCompletion;
class TutorialNavigationGuard;

class CanvasTabsController : public QObject {
    Q_OBJECT
public:
    using ResolvePath = std::function<std::optional<QUrl>(const QUuid& canvasID)>;
    using IsVaultReady = std::function<bool()>;
    using Load = std::function<QCoro::Task<bool>(QUrl url)>;
    using CloseLast = std::function<QCoro::Task<bool>()>;
    using SwitchOperation = std::function<QCoro::Task<bool>()>;
    using StripChange = std::function<void(CanvasTabStrip&)>;
    // The tutorial's own loader: loads (or creates) a canvas and answers its URL.
    using CanvasLoader = std::function<QCoro::Task<std::expected<QUrl, CanvasDocumentError>>()>;

    CanvasTabsController(QSettings& defaults, QString deviceKey, QObject* parent = nullptr);
    ~CanvasTabsController() override;

    // --- State ---
    const CanvasTabStrip& strip() const { return strip_; }
    // True while a queued switch step runs.
    bool isSwitching() const { return isSwitching_; }
    // The tab whose title the top bar edits inline; setting it starts a rename.
    const std::optional<QUuid>& renamingTabID() const { return renamingTabID_; }
    void setRenamingTabID(std::optional<QUuid> tabID);
    // Titles shown instead of the file's while a rename is in flight.
    const QHash<QUuid, QString>& pendingTitles() const { return pendingTitles_; }
    void setPendingTitle(const QUuid& canvasID, std::optional<QString> title);
    const QString& deviceKey() const { return deviceKey_; }
    // A stored strip exists for the bound Vault on this device.
    bool hasStoredState() const { return hasStoredState_; }
    const std::optional<QUuid>& vaultID() const { return vaultID_; }
    // The canvas the last load reported through canvasDidLoad.
    const std::optional<QUuid>& loadedCanvasID() const { return loadedCanvasID_; }
    const ResolvePath& resolvePath() const { return resolvePath_; }
    const IsVaultReady& isVaultReady() const { return isVaultReady_; }

    TutorialNavigationGuard* tutorialNavigationGuard() const { return tutorialNavigationGuard_; }
    void setTutorialNavigationGuard(TutorialNavigationGuard* guard) { tutorialNavigationGuard_ = guard; }

    // Installed by the Vault coordinator. `load` loads the canvas at a URL into
    // the window's canvas state (true when it loaded; it reports the canvas
    // through canvasDidLoad); `closeLast` closes the window's canvas when its
    // last tab goes. The defaults answer false and true.
    Load load;
    CloseLast closeLast;
    // Where a tab's title comes from and where a new tab's canvas is made,
    // installed with the window's top bar (from its Vault manager and Vault
    // browser). Without a reader a tab shows its stored title.
    std::function<std::optional<QString>(const QUrl& canvasURL)> canvasTitleReader;
    std::function<QCoro::Task<std::optional<QUrl>>()> untitledCanvasCreator;

    // --- Binding and persistence ---
    // Installs the two functions; for a Vault other than the bound one it
    // restores that Vault's stored strip, prunes it and stores it back.
    void bind(const QUuid& vaultID, ResolvePath resolvePath, IsVaultReady isVaultReady);
    // The key of the bound Vault's strip (the identifier part is empty before
    // the first bind), and of any Vault's.
    QString storageKey() const;
    QString storageKey(const QUuid& vaultID) const;
    // Writes the strip under storageKey (nothing before the first bind).
    void persist();
    // Drops every canvas that no longer resolves, from every history; does
    // nothing while the Vault is not ready. Does not persist.
    void pruneMissingCanvases();

    // --- Queries ---
    // The selected tab's canvas file, or nothing (also while the bound Vault
    // is not ready).
    std::optional<QUrl> selectedCanvasURL() const;
    // The standardised file URLs of the canvases shown in tabs that resolve.
    QSet<QUrl> openCanvasURLs() const;
    // The pending title, else the canvas's own title, else its file name
    // without extension; "Canvas" when the canvas does not resolve.
    QString title(const QUuid& canvasID) const;

    // Moves a tab to an index, as one change of the strip; nothing is loaded
    // or stored (the top bar's drag stores the order itself).
    void moveTab(const QUuid& tabID, std::int64_t index);

    // Records the loaded canvas and, unless a switch step runs (which places
    // the canvas itself), shows it in the strip and stores the strip.
    void canvasDidLoad(const QUuid& canvasID, bool inNewTab);

    // --- Opening and switching ---
    // Runs the operation once every step queued before it has finished, with
    // isSwitching true; false without running it when cancelled before its turn.
    QCoro::Task<bool> performSwitch(SwitchOperation operation, CancellationToken cancellation = {});
    // Loads the canvas through `load` and shows the canvas it reported in the
    // strip (in a new tab when asked); true when it is shown.
    QCoro::Task<bool> openCanvas(QUrl url, bool inNewTab, CancellationToken cancellation = {});
    // The same with the caller's loader; answers the loader's URL, or the
    // cancellation, the loader's error, or "Cannot open the requested canvas."
    // when no canvas was reported loaded.
    QCoro::Task<std::expected<QUrl, CanvasDocumentError>>
    openCanvasOrThrow(QUrl url, bool inNewTab, CanvasLoader loader, CancellationToken cancellation = {});
    // Creates an untitled canvas, opens it in a new tab and starts its rename.
    QCoro::Task<void> newCanvasTab(CancellationToken cancellation = {});

    // --- Navigation ---
    QCoro::Task<bool> navigate(StripChange change, CancellationToken cancellation = {});
    QCoro::Task<bool> selectPreviousTab(CancellationToken cancellation = {});
    QCoro::Task<bool> selectNextTab(CancellationToken cancellation = {});
    QCoro::Task<bool> selectTab(std::int64_t index, CancellationToken cancellation = {});
    QCoro::Task<bool> goBack(CancellationToken cancellation = {});
    QCoro::Task<bool> goForward(CancellationToken cancellation = {});

    // --- Closing ---
    // True when the tab is gone from the strip at the end.
    QCoro::Task<bool> closeTab(QUuid tabID, CancellationToken cancellation = {});

    // --- Reconciling ---
    // Run as a switch step only: prunes canvases that left the Vault, ends a
    // tutorial whose canvas is gone, stores the strip and loads (or closes)
    // what the selected tab now shows. Does nothing for a Vault no longer bound.
    QCoro::Task<bool> reconcileWithVault(std::optional<QUuid> vaultID);

signals:
    void objectWillChange();
    void stripChanged(const vorn::CanvasTabStrip& strip);
    void isSwitchingChanged(bool switching);
    void renamingTabIDChanged(const std::optional<QUuid>& tabID);
    void pendingTitlesChanged();

private:
    void setStrip(CanvasTabStrip strip);
    void setIsSwitching(bool switching);
    std::optional<QUrl> resolve(const QUuid& canvasID) const;
    // The URL of the selected tab's canvas of a strip, when it resolves.
    std::optional<QUrl> destination(const CanvasTabStrip& strip) const;
    bool showsSelectedCanvas(const CanvasTabStrip& strip) const;
    QCoro::Task<bool> allowsNavigation(std::optional<QUrl> target);
    QCoro::Task<bool> navigationOperation(StripChange change);
    QCoro::Task<bool> closeOperation(QUuid tabID, CancellationToken cancellation);

    QSettings& defaults_;
    QString deviceKey_;
    CanvasTabStrip strip_;
    bool isSwitching_ = false;
    TutorialNavigationGuard* tutorialNavigationGuard_ = nullptr;
    std::optional<QUuid> renamingTabID_;
    QHash<QUuid, QString> pendingTitles_;
    bool hasStoredState_ = false;
    std::optional<QUuid> vaultID_;
    ResolvePath resolvePath_;
    IsVaultReady isVaultReady_;
    // The tail of the switch queue: the completion of the last queued step.
    std::shared_ptr<TaskCompletion> queue_;
    std::optional<QUuid> loadedCanvasID_;
};

} // namespace vorn
