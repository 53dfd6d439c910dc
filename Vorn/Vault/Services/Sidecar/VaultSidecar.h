#pragma once

// One sidecar: its record and its folder in the sidecar store. What lives in
// the folder ({id} is the identifier in lower case):
//   <store>/{id}/record.json             the record
//   <store>/{id}/index.json              the Vault's workspace index
//   <store>/{id}/Kivo/                   the local CRDT document store
//   <store>/{id}/Canvases/               the canvas storage
//   <store>/{id}/canvas-storage-v1.json  marker: the canvases were moved in

#include "Vorn/Vault/Services/Sidecar/VaultSidecarRecord.h"

#include <QUrl>

namespace vorn {

struct VaultSidecar {
    VaultSidecarRecord record;
    QUrl directory; // folder URL of the sidecar

    QUrl recordURL() const { return child(QStringLiteral("record.json")); }
    QUrl indexURL() const { return child(QStringLiteral("index.json")); }
    QUrl kivoDirectory() const { return child(QStringLiteral("Kivo")); }
    QUrl canvasStorageDirectory() const { return child(QStringLiteral("Canvases")); }
    QUrl canvasStorageMarkerURL() const { return child(QStringLiteral("canvas-storage-v1.json")); }

    friend bool operator==(const VaultSidecar&, const VaultSidecar&) = default;

private:
    QUrl child(const QString& name) const;
};

} // namespace vorn
