#pragma once

// The window's own interface state: what its dialogs and sheets are about,
// the hover preview it shows and the widths it keeps clear. The root view
// owns one; the window's actions read and write it and then call
// `notifyChanged()`, which the root view answers by presenting or closing
// what the fields say. GUI thread only.

#include "Vorn/Window/SubcanvasAttachTarget.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/NoteNode.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <optional>

namespace vorn {

class WindowInterfaceState final : public QObject {
    Q_OBJECT

public:
    // The Vault sidebar's width while it is shown.
    static constexpr double vaultSidebarWidth = 320;

    explicit WindowInterfaceState(QObject* parent = nullptr) : QObject(parent) {}

    std::optional<QUuid> excerptToRemoveFromNote;
    bool showRenameAlert = false;
    QString renameText;
    std::optional<NoteNode> appearancePickerNode;
    std::optional<NoteNode> nodeToRename;
    bool showGroupRenameAlert = false;
    QString groupRenameText;
    std::optional<QUuid> groupToRenameID;
    std::optional<SubcanvasAttachTarget> subcanvasAttachTarget;
    std::optional<QUuid> displayedHoverNodeID;
    std::optional<Point> displayedHoverScreenLocation;
    bool isHoverPreviewVisible = false;
    // The pending clearing of the hover preview (its dismiss task).
    QTimer hoverPreviewDismissTimer;
    double reservedDockedWidth = 0;

    void notifyChanged() { emit changed(); }

signals:
    void changed();
};

} // namespace vorn
