#pragma once

// Why a walk over a Vault's folders ended without a result: it was stopped,
// or its start folder could not be listed (a sub-folder that cannot be
// listed is passed over, never an error).

#include <QString>
#include <iosfwd>

namespace vorn {

struct VaultScanError {
    enum class Kind { cancelled, listingFailed };

    Kind kind = Kind::listingFailed;
    QString message; // the file system's description for listingFailed

    static VaultScanError cancelled() { return {Kind::cancelled, {}}; }
    static VaultScanError listingFailed(QString message) { return {Kind::listingFailed, std::move(message)}; }

    QString errorDescription() const;

    friend bool operator==(const VaultScanError&, const VaultScanError&) = default;
};

std::ostream& operator<<(std::ostream& os, const VaultScanError& e);

} // namespace vorn
