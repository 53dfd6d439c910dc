#pragma once

// The types of broken-reference repair: the node whose file is missing, the
// repair the user chose, the errors of a repair and its summary.

#include "VornCore/Document/NoteNode.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>
#include <variant>
#include <vector>

namespace vorn {

struct RepairOption {
    // Relink to the file found at this URL.
    struct Locate {
        QUrl url;
        friend bool operator==(const Locate&, const Locate&) = default;
    };
    // Create the missing file again at this URL.
    struct Create {
        QUrl url;
        friend bool operator==(const Create&, const Create&) = default;
    };
    std::variant<Locate, Create> value;

    friend bool operator==(const RepairOption&, const RepairOption&) = default;
};

// Identified by the id of its node.
struct BrokenRefNode {
    NoteNode node;
    QUrl canvasPath;
    QString expectedPath;
    QDateTime detectedAt;
    std::optional<RepairOption> repairOption;

    const QUuid& id() const { return node.id; }
};

struct RepairError {
    enum class Kind {
        canvasNotFound,
        nodeNotFound,
        fileCreationFailed,
        referenceUpdateFailed,
        invalidRepairOption
    };
    Kind kind = Kind::invalidRepairOption;

    QString errorDescription() const;

    friend bool operator==(const RepairError&, const RepairError&) = default;
};

struct CrossCanvasRepairResult {
    int repairedCount = 0;
    std::vector<QUrl> canvasesUpdated;
    QString newRef;

    // "Reference restored." for at most one reference, else
    // "Restored <n> references across <m> canvas(es)."
    QString summary() const;
};

} // namespace vorn
