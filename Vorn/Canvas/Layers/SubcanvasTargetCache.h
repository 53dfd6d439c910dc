#pragma once

// Whether the canvas a node's `subcanvasRef` names is missing, remembered per
// reference so that drawing a portal never touches the file system. The
// first look-up of a reference resolves it (SubcanvasReference::resolve: only
// plain relative paths that stay inside the Vault or the canvas storage) and
// probes the file once; the answers are dropped when the Vault changes or
// announces changed files, and the next draw asks again.
//
// A reference that does not resolve inside the Vault counts as missing (the
// node shows the warning symbol); without an open Vault nothing is missing.
// GUI thread only.

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class VaultManager;

class SubcanvasTargetCache final : public QObject {
    Q_OBJECT
public:
    struct Roots {
        std::optional<QUrl> vaultRoot;
        std::optional<QUrl> canvasesRoot; // the sidecar's "Canvases", when there is a sidecar
    };
    using RootsProvider = std::function<Roots()>;
    // Answers whether a file exists at the absolute path; QFileInfo by default.
    using FileProbe = std::function<bool(const QString& path)>;

    explicit SubcanvasTargetCache(RootsProvider roots, QObject* parent = nullptr);

    // Follows the manager's open Vault and drops its answers on the manager's
    // change announcements. The manager must outlive the cache.
    static std::unique_ptr<SubcanvasTargetCache> forVaultManager(VaultManager& vaultManager);

    void setFileProbe(FileProbe probe);

    bool isTargetMissing(const std::optional<QString>& subcanvasRef);

    // Forgets every answer; emits invalidated() so views draw again.
    void invalidate();

signals:
    void invalidated();

private:
    RootsProvider roots_;
    FileProbe probe_;
    QHash<QString, bool> missingByReference_;
};

} // namespace vorn
