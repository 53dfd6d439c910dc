#pragma once

// The record of a Vault's sidecar, the file "record.json" of its folder:
// the Vault's identity, a bookmark of the Vault folder, its display name and
// the two cloud-sync flags.
//
// "record.json" is one compact JSON object with all six keys:
//   "id"            string, the UUID in upper-case hyphenated text (required)
//   "bookmark"      string, standard Base64 of the bookmark bytes (required)
//   "displayName"   string (required)
//   "syncEnabled"   boolean (required)
//   "syncDisclosed" boolean (optional on reading: false when absent)
//   "schemaVersion" integer (required; 1 and 2 are read, 2 is written)
// The reader checks the shape only; which versions a sidecar accepts is the
// store's decision.

#include "VornCore/Vault/VaultError.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <expected>
#include <iosfwd>

namespace vorn {

struct VaultSidecarRecord {
    static constexpr int currentSchemaVersion = 2;

    QUuid id;
    QByteArray bookmark;
    QString displayName;
    bool syncEnabled = false;
    bool syncDisclosed = false;
    int schemaVersion = currentSchemaVersion;

    friend bool operator==(const VaultSidecarRecord&, const VaultSidecarRecord&) = default;

    // The "record.json" bytes; fails only when the text cannot be written as JSON.
    [[nodiscard]] std::expected<QByteArray, VaultError> encoded() const;
    // Fails with operationFailed and the decoder's description.
    [[nodiscard]] static std::expected<VaultSidecarRecord, VaultError> decode(const QByteArray& json);
};

std::ostream& operator<<(std::ostream& os, const VaultSidecarRecord& r);

} // namespace vorn
