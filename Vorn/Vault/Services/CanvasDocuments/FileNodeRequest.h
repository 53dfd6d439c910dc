#pragma once

// A request to put a node for a file already in the Vault onto the open
// canvas: the file's type, its Vault-relative path and the world point the
// node is centred on. A plain value (CanvasState::addFileNode).

#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "VornCore/Base/Geometry.h"

#include <QString>

namespace vorn {

struct FileNodeRequest {
    FileType fileType = FileType::other;
    QString relativePath;
    Point worldPosition;
    friend bool operator==(const FileNodeRequest&, const FileNodeRequest&) = default;
};

} // namespace vorn
