#pragma once

// Where a node's stored `ref` or `subcanvasRef` points. Those texts arrive
// in synced documents and agent requests, so they are never trusted as
// paths: a reference names a file only when it is a plain relative path
// (not empty, no leading "/" or drive, no scheme, no "." or ".." component)
// and its location, resolved by the application's one containment check
// (PathUtils::resolvedInside, links followed), lies inside the Vault root
// or the canvas storage. Anything else is a broken reference: nothing is
// opened, saved or created for it.
//
// "Canvases/<path>" resolves below the canvas storage root (the sidecar's
// "Canvases" folder) when the Vault has one; every other reference below
// the Vault root. Stateless; GUI thread (it reads the Vault manager).

#include <QString>
#include <QUrl>
#include <optional>

namespace vorn {

class VaultManager;

namespace StoredReference {

bool isPlainRelative(const QString& reference);
// The sidecar's canvas storage folder, or nothing without a sidecar.
std::optional<QUrl> canvasStorageRoot(const VaultManager& vault);
// The checked location of the reference, or nothing (see above).
std::optional<QUrl> resolve(const QString& reference, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot);
// The same against the open Vault; nothing while no Vault is open.
std::optional<QUrl> resolve(const QString& reference, const VaultManager& vault);

} // namespace StoredReference

} // namespace vorn
