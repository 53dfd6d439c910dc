#pragma once

// The file-system calls of the sidecar side (sidecar store, migration,
// canvas storage, workspace index), behind one swappable layer so that tests
// can make any single call fail ("the disk was full" as an ordinary case).
//
// Every failure is a FileError: the operation, the path and the file
// system's description of what went wrong.
// `writeAtomically` replaces a file whole or not at all: it writes a
// temporary file beside the target and renames it over the target
// (QSaveFile), so a failed write leaves the old content intact.
//
// Paths are local paths. `standard()` is the real file system, shared and
// stateless; any thread. Test doubles derive and override what they need.

#include "Vorn/Vault/Services/detail/FileError.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <expected>
#include <memory>

namespace vorn {

class SidecarFileSystem {
public:
    virtual ~SidecarFileSystem() = default;

    static SidecarFileSystem& standard();

    // Follows symbolic links.
    virtual bool exists(const QString& path) const;
    virtual bool isDirectory(const QString& path) const;

    [[nodiscard]] virtual std::expected<QByteArray, FileError> readAll(const QString& path) const;
    // The file opened for reading piece by piece (a folder is refused like
    // readAll does); a later read that fails reports -1 and the device's
    // error text.
    [[nodiscard]] virtual std::expected<std::unique_ptr<QIODevice>, FileError>
    openForReading(const QString& path) const;
    [[nodiscard]] virtual std::expected<void, FileError> writeAtomically(const QString& path,
                                                                         const QByteArray& data) const;
    // With intermediate folders; an existing folder is success.
    [[nodiscard]] virtual std::expected<void, FileError> createDirectories(const QString& path) const;
    // Copies a file, or a folder with everything in it (hidden entries too;
    // links are copied as links). The destination must not exist.
    [[nodiscard]] virtual std::expected<void, FileError> copyItem(const QString& from,
                                                                  const QString& to) const;
    // Renames, or across volumes copies and removes the source
    // (detail::moveLocalItem); the destination must not exist.
    [[nodiscard]] virtual std::expected<void, FileError> moveItem(const QString& from,
                                                                  const QString& to) const;
    // A file, a link or a whole folder, permanently.
    [[nodiscard]] virtual std::expected<void, FileError> removeItem(const QString& path) const;
    // Entry names of a folder, without "." and "..", in no defined order.
    [[nodiscard]] virtual std::expected<QStringList, FileError> list(const QString& folder,
                                                                     bool includeHidden) const;
};

// The order of stored path lists: the NFC forms compared code point by code
// point (not UTF-16 unit by unit), so "Zeta.md" precedes "alpha.md".
bool pathPrecedes(const QString& a, const QString& b);

} // namespace vorn
