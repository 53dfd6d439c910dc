#pragma once

// The one error type of vault file operations. Its description is what the
// Vault browser shows when an operation fails.

#include <QString>
#include <iosfwd>

namespace vorn {

struct VaultError {
    enum class Kind {
        keyFolderMissing,    // folder name
        keyFolderProtected,  // folder name
        fileNotFound,        // text
        fileAlreadyExists,   // text
        operationFailed,     // message
        invalidPath,         // text
        permissionDenied,    // text
        invalidLocation,     // message
        vaultNotInitialized, // no payload
    };

    Kind kind = Kind::operationFailed;
    QString payload;

    static VaultError keyFolderMissing(QString name) { return {Kind::keyFolderMissing, std::move(name)}; }
    static VaultError keyFolderProtected(QString name) { return {Kind::keyFolderProtected, std::move(name)}; }
    static VaultError fileNotFound(QString text) { return {Kind::fileNotFound, std::move(text)}; }
    static VaultError fileAlreadyExists(QString text) { return {Kind::fileAlreadyExists, std::move(text)}; }
    static VaultError operationFailed(QString message) { return {Kind::operationFailed, std::move(message)}; }
    static VaultError invalidPath(QString text) { return {Kind::invalidPath, std::move(text)}; }
    static VaultError permissionDenied(QString text) { return {Kind::permissionDenied, std::move(text)}; }
    static VaultError invalidLocation(QString message) { return {Kind::invalidLocation, std::move(message)}; }
    static VaultError vaultNotInitialized() { return {Kind::vaultNotInitialized, {}}; }

    // The user-facing description; always present. The payload is inserted
    // as it is.
    QString errorDescription() const;

    friend bool operator==(const VaultError&, const VaultError&) = default;
};

std::ostream& operator<<(std::ostream& os, const VaultError& e);

} // namespace vorn
