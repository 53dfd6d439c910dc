#pragma once

// Which Vault files the open canvas's nodes refer to: every node's `ref` (the
// file a file-backed node shows) and `subcanvasRef` (the canvas a portal
// leads to), resolved against the Vault root and the canvas storage root.
// `filter` cuts a file list down to that set while `isEnabled`; nothing in
// the interface switches it on, the browser's "Only items on this Canvas"
// option uses the set alone.
//
// GUI thread only.

#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "VornCore/Document/NoteNode.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>
#include <span>
#include <vector>

namespace vorn {

class VaultManager;

class CanvasFilter final : public QObject {
    Q_OBJECT

public:
    explicit CanvasFilter(VaultManager& vaultManager, QObject* parent = nullptr);

    static CanvasFilter& shared();

    bool isEnabled() const { return isEnabled_; }
    void setIsEnabled(bool enabled);

    // Standardised file URLs the nodes refer to; empty without a Vault.
    QSet<QUrl> referencedFileURLs(std::span<const NoteNode> nodes) const;
    // The same as standardised path texts, as the browsing state compares them.
    QSet<QString> referencedPaths(std::span<const NoteNode> nodes) const;

    std::vector<FileItem> filter(const std::vector<FileItem>& files, const QSet<QUrl>& referenced) const;

signals:
    void isEnabledChanged(bool isEnabled);

private:
    VaultManager& vaultManager_;
    bool isEnabled_ = false;
};

} // namespace vorn
