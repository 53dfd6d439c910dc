#pragma once

// The failure of loading, saving, switching, closing and creating canvases:
// a cancellation (the tutorial kept the user on its canvas, the task was
// cancelled, or the canvas or Vault changed while the operation waited), a
// Vault error, or the description of a failure of another side (writing in
// progress, CRDT commit). A plain value.

#include "VornCore/Vault/VaultError.h"

#include <QString>
#include <iosfwd>
#include <optional>

namespace vorn {

struct CanvasDocumentError {
    enum class Kind { cancelled, vault, other };

    Kind kind = Kind::other;
    std::optional<VaultError> vaultError;
    QString message;

    static CanvasDocumentError cancelled() { return {Kind::cancelled, std::nullopt, {}}; }
    static CanvasDocumentError vault(VaultError error) { return {Kind::vault, std::move(error), {}}; }
    static CanvasDocumentError other(QString message) {
        return {Kind::other, std::nullopt, std::move(message)};
    }

    bool isCancellation() const { return kind == Kind::cancelled; }
    QString localizedDescription() const;

    friend bool operator==(const CanvasDocumentError&, const CanvasDocumentError&) = default;
};

std::ostream& operator<<(std::ostream& os, const CanvasDocumentError& error);

} // namespace vorn
