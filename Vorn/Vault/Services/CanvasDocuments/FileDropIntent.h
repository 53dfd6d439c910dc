#pragma once

// What to do with a Vault entry dropped on a canvas.
//
// `FileDropHandler::validateDrop` refuses folders and every file that does
// not resolve (through the one containment check, PathUtils::resolvedInside)
// inside the open Vault or its canvas storage: a file from elsewhere would
// otherwise get a bare file name as its reference, which names a different
// file of the Vault. An accepted file yields `createNode` with its type,
// display name (file name without extension), the reference its node will
// hold (the path below the Vault root, "Canvases/<path>" inside the canvas
// storage) and, when a node of the canvas already holds that exact
// reference (case-sensitive string equality), the warning "Already on
// canvas". Validation changes nothing.
//
// `embedText` is the Markdown of a node that refers to a file without
// showing the file's text. The reference goes in unescaped.
//
// GUI thread only (it reads the Vault manager and prints the drop's log lines).

#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Manager/VaultItemTransferable.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/NoteNode.h"

#include <QString>
#include <QUrl>
#include <iosfwd>
#include <optional>
#include <span>
#include <variant>

namespace vorn {

class CanvasStateAccess;
class VaultManager;

struct FileDropIntent {
    struct CreateNode {
        QUrl filePath;
        FileType fileType = FileType::other;
        QString displayName;
        QString relativePath;
        Point worldPosition;
        std::optional<QString> warning;
        friend bool operator==(const CreateNode&, const CreateNode&) = default;
    };
    struct Rejected {
        QString reason;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };

    std::variant<CreateNode, Rejected> value;

    static FileDropIntent createNode(CreateNode payload) { return {std::move(payload)}; }
    static FileDropIntent rejected(QString reason) { return {Rejected{std::move(reason)}}; }

    const CreateNode* asCreateNode() const { return std::get_if<CreateNode>(&value); }
    const Rejected* asRejected() const { return std::get_if<Rejected>(&value); }

    friend bool operator==(const FileDropIntent&, const FileDropIntent&) = default;
};

std::ostream& operator<<(std::ostream& os, const FileDropIntent& intent);

class FileDropHandler {
public:
    static constexpr const char* folderRejection = "Folders can't be dropped";
    static constexpr const char* outsideVaultRejection = "Only files inside the Vault can be dropped";
    static constexpr const char* duplicateWarning = "Already on canvas";

    explicit FileDropHandler(VaultManager& vaultManager);
    virtual ~FileDropHandler() = default;

    // Against the nodes on the canvas (CanvasStateAccess::canvasNodes).
    virtual FileDropIntent validateDrop(const VaultEntryTransferable& entry, const CanvasStateAccess& canvas,
                                        Point worldPosition) const;
    // The same against a list of nodes.
    FileDropIntent validateDrop(const VaultEntryTransferable& entry, std::span<const NoteNode> nodes,
                                Point worldPosition) const;

    // The reference of a file inside the Vault or its canvas storage, or
    // nothing (also without an open Vault).
    std::optional<QString> relativePath(const QUrl& url) const;

    static QString embedText(FileType fileType, const QString& displayName, const QString& relativePath,
                             const QString& fileName);

private:
    VaultManager& vaultManager_;
};

} // namespace vorn
