#pragma once

// The error of the application's file layer: which operation failed, on which
// path, and the system's own description of why (errno's or QFileDevice's
// text). It is mapped to a VaultError once, where it reaches the Vault
// manager's callers; until then it is a plain value. Any thread.

#include "VornCore/Vault/VaultError.h"

#include <QString>
#include <iosfwd>
#include <system_error>

namespace vorn {

struct FileError {
    enum class Operation {
        read,
        write,
        createFolder,
        copy,
        copyLink,
        copyTo, // the destination of a copy
        move,
        moveTo, // the destination of a move
        remove,
        list,
    };

    Operation operation = Operation::read;
    QString path;
    QString reason; // the system's text, e.g. "No space left on device"

    static FileError fromErrorCode(Operation operation, QString path, const std::error_code& ec) {
        return {operation, std::move(path), QString::fromStdString(ec.message())};
    }

    // "Cannot write “/a/b.md”: No space left on device".
    QString description() const;

    friend bool operator==(const FileError&, const FileError&) = default;
};

// operationFailed with the description.
VaultError toVaultError(const FileError& error);

std::ostream& operator<<(std::ostream& os, const FileError& error);

} // namespace vorn
