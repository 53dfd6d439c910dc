#pragma once

// Loads the entries of one browser section: every folder and every file of
// the section's kind below the section root. The walk and the preparation of
// the rows (paths, display names, folded names) run off the GUI thread; the
// canvases section merges the canvas titles in one batched call.
//
// One load runs at a time: a new `load` (or `cancel`) stops the walk of the
// one before, whose result is then dropped. A result is also dropped when
// the section root changed while it was walking. Change announcements reach
// `scheduleReload`, which is debounced: the reload runs 100 ms after the
// last announcement of a burst.
//
// GUI thread only; the Vault manager must outlive the loader.

#include "Vorn/Vault/Browser/VaultSectionEntries.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

namespace vorn {

class VaultManager;

class VaultSectionLoader final : public QObject {
    Q_OBJECT

public:
    static constexpr int reloadDebounceMilliseconds = 100;

    VaultSectionLoader(VaultManager& vaultManager, VaultSection section, QObject* parent = nullptr);
    ~VaultSectionLoader() override;

    VaultSection section() const { return section_; }
    // The files section: the Vault root; the canvases section: the canvas
    // storage root (none without a sidecar).
    std::optional<QUrl> sectionRoot() const;

    const std::shared_ptr<const VaultSectionEntries>& entries() const { return entries_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    bool isLoading() const { return running_ > 0; }

    // Loads now; resolves once this load was applied, dropped or failed.
    QCoro::Task<> load();
    void cancel();
    // Debounced reload after a change announcement.
    void scheduleReload();
    bool hasPendingReload() const { return debounce_.isActive(); }

signals:
    // The entries or the load error changed.
    void entriesChanged();

private:
    VaultManager& vaultManager_;
    VaultSection section_;
    std::shared_ptr<const VaultSectionEntries> entries_;
    std::optional<QString> loadError_;
    std::unique_ptr<std::stop_source> stop_;
    QTimer debounce_;
    int running_ = 0;
};

} // namespace vorn
