#pragma once

// The floating editor's close: begun now, completed later. A ticket names each
// close; a close cancelled by reopening, or superseded, finishes without
// effect. Tickets count up from 1 and are never reused.

#include <QUuid>
#include <optional>

namespace vorn {

struct EditorCloseSequence {
    struct Closing {
        QUuid nodeID;
        qint64 ticket = 0;
        friend bool operator==(const Closing&, const Closing&) = default;
    };

    std::optional<Closing> closing;
    qint64 lastTicket = 0;

    bool isClosing() const { return closing.has_value(); }
    // Nothing while a close is in progress.
    std::optional<qint64> beginClose(const QUuid& nodeID);
    void open() { closing.reset(); }
    // True when the ticket is the close in progress and the editor still shows its node.
    bool finishClose(qint64 ticket, const std::optional<QUuid>& editingNodeID);

    friend bool operator==(const EditorCloseSequence&, const EditorCloseSequence&) = default;
};

} // namespace vorn
