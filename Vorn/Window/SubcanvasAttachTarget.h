#pragma once

// The node that receives a subcanvas from the attach sheet. Its identity,
// which keys the sheet, is "node-" and the node identifier's upper-case
// text form.

#include <QString>
#include <QUuid>

namespace vorn {

struct SubcanvasAttachTarget {
    QUuid nodeID;

    QString identity() const {
        return QStringLiteral("node-") + nodeID.toString(QUuid::WithoutBraces).toUpper();
    }
    friend bool operator==(const SubcanvasAttachTarget&, const SubcanvasAttachTarget&) = default;
};

} // namespace vorn
