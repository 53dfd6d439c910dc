#pragma once

// A node on a canvas: a note drawn as a card, a symbol or a shape, or a portal
// to another canvas (a portal exactly when it has a subcanvasRef). A note is
// free-standing (its text in markdownContent, its title stored) or backed by a
// Markdown file of the Vault named by `ref` (title from the file name, text
// from the file).
//
// JSON (one object of a canvas document's "nodes" array; keys sorted by the writer):
//   id                 UUID text, required
//   kind               "note" | "portal"; missing: note (normalised by subcanvasRef)
//   appearance         any text, kept verbatim; missing: "card"
//   bounds             [[x, y], [w, h]], required;  position  [x, y], required
//   createdAt, modifiedAt  dates, required
//   markdownContent    text; also read from "content"; written only by a note without ref
//   tags, links        text arrays; a portal writes them empty
//   ref, noteId, contentFingerprint  note only;  subcanvasRef  portal only
//   isBrokenRef        always written;  isResizeLocked  written only when true
//   fontSize           written only when not 17;  glyphSize  when present;  titleGap  always
//   title              written by a portal or a note without ref; missing: from ref, else "Untitled"
// "content", "createdFromFileDrop" and "isAwaitingSync" are never written.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/CanvasInputResizeHandle.h"
#include "VornCore/Document/NodeAppearance.h"
#include "VornCore/Document/NodeResizePart.h"
#include "VornCore/JSON/Date.h"
#include "VornCore/JSON/JSONCoder.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <iosfwd>
#include <optional>

namespace vorn {

enum class CanvasNodeKind { note, portal };

template <>
struct RawEnum<CanvasNodeKind> {
    static constexpr std::string_view typeName = "CanvasNodeKind";
    static constexpr std::array<std::string_view, 2> rawValues{"note", "portal"};
};

struct NoteNode {
    QUuid id;
    QString title;
    CanvasNodeKind kind = CanvasNodeKind::note;
    QString appearanceRawValue = QStringLiteral("card");
    Rect bounds;
    Point position;
    Date createdAt;
    Date modifiedAt;
    QString markdownContent;
    QStringList tags;
    QStringList links;
    std::optional<QString> ref;
    std::optional<QUuid> noteId;
    std::optional<QString> contentFingerprint;
    std::optional<QString> subcanvasRef;
    bool createdFromFileDrop = false; // run time only, never coded
    bool isBrokenRef = false;
    bool isAwaitingSync = false; // run time only, never coded
    bool isResizeLocked = false;
    double titleGap = 8;
    double fontSize = 17;
    std::optional<double> glyphSize;

    // Layout constants of symbol and shape nodes, in world points.
    struct AppearanceLayout {
        static constexpr double titleGap = 8;
        static constexpr double minimumSide = 24;
        static constexpr double maximumSide = 160;
        static constexpr double minimumFontSize = 8;
        static constexpr double maximumFontSize = 96;
        static constexpr double glyphToFontRatio = 4;
        static constexpr double maximumWidth = 140;
        static constexpr double shapeWrapWidthInFontSizes = 10;
        static constexpr double shapeMinimumTitleWidthInFontSizes = 3;
        static constexpr double shapePaddingInFontSizes = 0.5;
    };

    // Makers. Titles follow the title rules: empty becomes "Untitled", then
    // the file-name stem rule (sanitizeTitle). Both dates are now.
    static NoteNode make(const QUuid& id, const QString& title, const Rect& bounds,
                         std::optional<Point> position = std::nullopt);
    static NoteNode fromRef(const QString& ref, const Rect& bounds);
    static NoteNode portal(const QString& title, const std::optional<QString>& subcanvasRef,
                           const Rect& bounds);

    // The appearance named by appearanceRawValue, or card when it names none.
    NodeAppearance appearance() const;
    void setAppearance(NodeAppearance appearance);
    // A backed note shows its file name without extension; otherwise the stored title.
    QString displayTitle() const;

    // After it a node is a portal exactly when it has a subcanvasRef.
    void normalizePortalInvariants();
    // The receiver (an incoming version) with the local content of `local` kept.
    NoteNode keepingNoteContent(const NoteNode& local) const;
    void parseYAMLFrontmatter();
    QString generateYAMLFrontmatter() const;
    // markdownContent without its front-matter block.
    QString markdownBody() const;
    void addLink(const QString& link);
    void removeLink(const QString& link);
    void removeLinks(const QStringList& linksToDelete);
    // The file-name stem rule (NoteNaming::fileNameForm): / : * ? " < > | become
    // "-", spaces and tabs are trimmed, and nothing left gives "untitled".
    static QString sanitizeTitle(const QString& title);
    // Moves bounds and position by the delta; returns the node as it is afterwards.
    NoteNode updateBounds(Point delta);
    NoteNode withBounds(const Rect& bounds) const;
    double getScaledWidth(double factor) const { return bounds.size.width * factor; }
    double getScaledHeight(double factor) const { return bounds.size.height * factor; }

    // Geometry (NoteNodeGeometry.cpp). All lengths are world points; text
    // sizes go through the process-wide TitleSizeCache.
    double resolvedGlyphSize() const;
    double shapePaddingWorld() const { return fontSize * AppearanceLayout::shapePaddingInFontSizes; }
    Size displaySizeFittingTitle() const;
    Rect displayBoundsFittingTitle() const;
    NoteNode fittingTitleBounds() const;
    Size appearanceSizeWorld(double width) const;
    double appearanceTitleHeightWorld(double width) const;
    Rect appearanceVisualBoundsWorld() const;
    Rect appearanceTitleBoundsWorld() const;
    double appearanceSymbolPointSizeWorld() const;
    Rect selectionBoundsWorld(NodeResizePart part) const;
    Rect linkAttachmentBoundsWorld() const;
    std::optional<Rect> linkKeepOutBoundsWorld() const;
    void fitAppearanceBounds();
    void adoptAppearance(NodeAppearance appearance);
    void resizeProportionally(CanvasInputResizeHandle handle, Point delta);
    void resizeAppearance(CanvasInputResizeHandle handle, Point delta, NodeResizePart part);

    static Size titleFittingSize(const QString& title, double fontSize, double minimumWidth,
                                 double preferredWidth);
    static Size recommendedSize(const QString& title);
    static Size recommendedSize(const QString& title, int lineCount);
    static Rect boundsForOneLineResizeLock(const QString& displayTitle, double fontSize, Point center);
    static Rect boundsForCircleCreation(const QString& displayTitle, double fontSize, Point center,
                                        const Rect& circleBounds);
    static double fontSizeForCircleCreation(const QString& displayTitle, double baseFontSize,
                                            const Rect& circleBounds);

    friend bool operator==(const NoteNode&, const NoteNode&) = default;
};

template <>
struct JSONCoder<NoteNode> {
    VORN_STREAMED_JSON_CODER(NoteNode);
};

// The last path component without its extension ("Notes/Plan.md" gives "Plan").
QString pathStem(const QString& path);

std::ostream& operator<<(std::ostream& os, const NoteNode& node);

} // namespace vorn
