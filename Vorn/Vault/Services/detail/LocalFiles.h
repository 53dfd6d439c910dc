#pragma once

// The file-system calls of the application's file layer on local paths, each
// failing with a FileError that carries the system's description. The Vault
// manager's helpers (FileOperationSupport) and the sidecar side's standard
// SidecarFileSystem are both made of these, so a move or a removal behaves
// the same everywhere. Stateless; any thread.

#include "Vorn/Vault/Services/detail/FileError.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>
#include <system_error>

namespace vorn::detail {

// A file's bytes; a folder is refused.
[[nodiscard]] std::expected<QByteArray, FileError> readLocalFile(const QString& path);
// Replaces the file whole or not at all (QSaveFile: a temporary file beside
// the target, renamed over it), so a failed write leaves the old content.
[[nodiscard]] std::expected<void, FileError> writeLocalFileAtomically(const QString& path,
                                                                      const QByteArray& data);
// With intermediate folders; an existing folder is success.
[[nodiscard]] std::expected<void, FileError> createLocalFolders(const QString& path);
// A file, a link (not its target) or a whole folder, permanently. A missing
// item is success.
[[nodiscard]] std::expected<void, FileError> removeLocalItem(const QString& path);

// The steps a move is made of, each answering the system's error code.
// Tests swap them to stage a move across volumes or a failing step.
struct MoveSteps {
    std::function<std::error_code(const QString& from, const QString& to)> rename;
    // Recursive; links are copied as links.
    std::function<std::error_code(const QString& from, const QString& to)> copy;
    std::function<std::error_code(const QString& path)> remove;

    static const MoveSteps& system();
};

// Renames within a volume. Across volumes it copies, then removes the
// source; when the copy fails, the partial copy is removed again and the
// source stays where it was. When the source cannot be removed, the complete
// copy stays (the removal may have taken part of a folder already), so
// nothing is lost; the error names the source. The caller makes sure the destination does
// not exist (a rename would replace a file or an empty folder).
[[nodiscard]] std::expected<void, FileError> moveLocalItem(const QString& from, const QString& to,
                                                           const MoveSteps& steps = MoveSteps::system());

} // namespace vorn::detail
