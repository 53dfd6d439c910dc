#pragma once

// One entry of the browser, drawn as a 44-point row, and what belongs to it
// alone: its context menu, its delete confirmation text and its drag preview.
//
// Layout, leading to trailing: the indentation, a 24-point disclosure column
// (a chevron for folders), a 32 x 32 icon tile on `uiSurface` (the canvas
// thumbnail when one is loaded), the display name, a 5-point dot for a canvas
// open in a tab, and a warning badge for a file changed outside the
// application. A selected row lies on a rounded `tagColor` background; a file
// changed outside is drawn at 0.7 opacity.
//
// Pure drawing and value functions: the list (VaultBrowserList) owns the
// events. GUI thread only.

#include "Vorn/Theme/Theme.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace vorn {

struct VaultEntryRowLook {
    bool isSelected = false;
    bool isExpanded = false;
    bool isOpenInTab = false;
    bool isDropTarget = false;
    double indentation = 0;
    // While renaming the name is not drawn (a field stands in its place).
    bool isRenaming = false;
    const QImage* thumbnail = nullptr;
    // A canvas thumbnail is being read: a spinner stands on the tile.
    bool isLoadingThumbnail = false;
};

namespace VaultEntryRow {

constexpr double height = 44;

void paint(QPainter& painter, const QRectF& rect, const VaultEntry& entry, const QString& displayName,
           const VaultEntryRowLook& look, const ThemeProtocol& theme);

// The chevron's frame (folders only) and the name's frame within a row.
QRectF chevronRect(const QRectF& row, double indentation);
QRectF nameRect(const QRectF& row, double indentation);

// The image of a canvas thumbnail file, or a null image when it cannot be
// read or decoded.
QImage loadThumbnail(const QUrl& url);

// `brandAccent` for canvases, `mutedTextColor` for everything else.
QColor iconColor(const VaultEntry& entry, const ThemeProtocol& theme);

enum class MenuAction { openInNewTab, create, newFolder, showInFiles, rename, remove };
struct MenuItem {
    MenuAction action;
    QString title;
    QString symbol;
    bool destructive = false;
    bool dividerAfter = false;

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
// The context menu of an entry. `canCreate`: the owner offers creation in
// folders, of `creationType`.
std::vector<MenuItem> menuItems(const VaultEntry& entry, bool canCreate, FileType creationType);

// "Are you sure you want to delete "<name>"? This cannot be undone."
QString deleteMessage(const QString& displayName);

// The drag preview's transparent canvas and the grab point on it: the card
// sits 7 points right of and 7 points above the grab point, and the canvas
// never exceeds 2,000,000 square points.
struct DragPreviewGeometry {
    QSizeF canvas;
    QPointF grab;
    QPointF cardBottomLeft;
};
DragPreviewGeometry dragPreviewGeometry(QSizeF rowSize, std::optional<QPointF> hoverPoint);
// The preview image, drawn at `dpr`, for grab fractions of at most one row:
// only the card's neighbourhood is drawn (the rest is transparent anyway).
QImage dragPreviewCard(const VaultEntry& entry, const QString& displayName, const ThemeProtocol& theme,
                       double dpr);

} // namespace VaultEntryRow

} // namespace vorn
