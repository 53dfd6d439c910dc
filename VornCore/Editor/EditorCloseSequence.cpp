#include "VornCore/Editor/EditorCloseSequence.h"

#include <limits>

namespace vorn {

std::optional<qint64> EditorCloseSequence::beginClose(const QUuid& nodeID) {
    if (closing)
        return std::nullopt;
    Q_ASSERT(lastTicket < std::numeric_limits<qint64>::max());
    if (lastTicket == std::numeric_limits<qint64>::max())
        qFatal("EditorCloseSequence: ticket counter overflow");
    ++lastTicket;
    closing = Closing{nodeID, lastTicket};
    return lastTicket;
}

bool EditorCloseSequence::finishClose(qint64 ticket, const std::optional<QUuid>& editingNodeID) {
    if (!closing || closing->ticket != ticket)
        return false;
    const QUuid node = closing->nodeID;
    closing.reset();
    return editingNodeID && *editingNodeID == node;
}

} // namespace vorn
