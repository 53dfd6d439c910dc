#pragma once

// The canvas storage: a Vault's canvas documents live in its sidecar's
// "Canvases" folder; the Vault's own key folder "Canvases" holds only the
// generated outlines.
//
// A canvas file is a regular file (not a link) whose extension, in lower
// case, is "json" or "vorncanvas". For the one-time move out of the key
// folder, a canvas document is a canvas file whose content is a JSON object
// with an array under "nodes"; other canvas files stay where they are.
//
// Marker: "canvas-storage-v1.json" directly in the sidecar folder, exactly
// the 13 bytes {"version":1} (UTF-8, no line end). Only its existence is
// tested: present means the move is done. It is written only after every
// planned file was copied, read back, compared and its source removed, so a
// failed move is tried again whole at the next opening; files copied before
// the failure then compare equal and pass.
//
// Synchronous file work on the caller's thread.

#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "VornCore/Vault/VaultError.h"

#include <QUrl>
#include <expected>
#include <vector>

namespace vorn {

inline constexpr const char* canvasStorageMarkerBytes = "{\"version\":1}";

// Every canvas file at any depth below the folder (hidden ones included;
// linked folders are not entered), sorted by full path in code-point order.
// Empty when the folder does not exist or is itself a link. Fails with operationFailed "Cannot
// read Canvas storage" when the folder cannot be walked at all, or with the
// walk's error when a folder below it cannot be read.
[[nodiscard]] std::expected<std::vector<QUrl>, VaultError> listCanvasStorageFiles(const QUrl& in);

// Moves the canvas documents of the Vault's key folder into the sidecar's
// canvas storage, keeping sub-folders, unless the marker says it was done.
// A key folder that is a symbolic link is left alone (logged; no marker).
// Fails with operationFailed "Canvas storage conflict for <relative path>"
// (a different file is already in the storage; nothing written yet),
// "Canvas storage verification failed" (a copy read back differs; no source
// removed), or the file system's failure; the marker then stays absent.
[[nodiscard]] std::expected<void, VaultError>
migrateCanvasStorage(const QUrl& vaultRoot, const VaultSidecar& sidecar,
                     const SidecarFileSystem& fileSystem = SidecarFileSystem::standard());

} // namespace vorn
