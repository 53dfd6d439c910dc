#pragma once

// The drag payload of one browser entry, for example dragged onto a canvas.
// On the pasteboard it is one JSON object (MIME type "application/json"):
//   {"isFolder": Boolean, "name": string, "path": the file URL's absolute text}
// All three keys are required when reading; anything else is refused.

#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <expected>

class QMimeData;

namespace vorn {

struct VaultEntryTransferable {
    QString name;
    QUrl path;
    bool isFolder = false;

    static VaultEntryTransferable fromEntry(const VaultEntry& entry);

    static constexpr const char* mimeType = "application/json";

    QByteArray toJSON() const;
    // Fails with a description of what is missing or mistyped.
    [[nodiscard]] static std::expected<VaultEntryTransferable, QString> fromJSON(const QByteArray& json);

    void writeTo(QMimeData& mime) const;
    [[nodiscard]] static std::expected<VaultEntryTransferable, QString> readFrom(const QMimeData& mime);

    friend bool operator==(const VaultEntryTransferable&, const VaultEntryTransferable&) = default;
};

} // namespace vorn
