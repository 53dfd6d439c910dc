#include "Vorn/Vault/Services/CanvasDocuments/CanvasSeedNode.h"

#include "VornCore/Document/NoteNode.h"

namespace vorn {

Rect CanvasSeedNode::bounds() const {
    const Size s = size.value_or(NoteNode::recommendedSize(title));
    return Rect(center.x - 0.5 * s.width, center.y - 0.5 * s.height, s.width, s.height);
}

} // namespace vorn
