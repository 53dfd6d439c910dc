#pragma once

// The conversions between the live canvas model and its synced payload
// (CanvasKivoPayload), and the edits that the live model's CRDT operations
// make to a payload. Stateless functions of their inputs (the one outside
// input is the current time); any thread. Nothing here reports an error:
// unreadable elements are skipped, unknown words fall back to defaults.
//
// Conventions:
//  - element ids are upper-case UUID texts; reading accepts either case, and
//    an element whose own id does not parse is skipped. The one lower-case
//    id is NodePayload.ref (the node's note id);
//  - a date becomes milliseconds since 1970 truncated toward zero (marks
//    round to the nearest, halves away from zero); milliseconds become a date
//    of ms / 1000 seconds;
//  - enumerations are their raw texts, parsed exactly;
//  - map keys are written as the element's id and ignored on reading.
//
// Edits of a payload ("stamp" = meta.updatedAtMs becomes now):
//   upsert of a node, link, primitive or mark: tombstone removed, entry
//     replaced whole, stamp (every upsert stamps)
//   deleteNode / deleteDiagramPrimitive / deleteMark: entry removed,
//     tombstone written, stamp; deleteLink: the same without the stamp;
//     deleteMark also drops the mark's interpretation and every membership
//     pointing at it
//   deleteStroke: the stroke is marked deleted (deletedAtMs now) and
//     tombstoned; order and membership stay; no stamp. The strokeDelete
//     operation also drops the id from the order and the membership, and stamps.
//   Excerpt operations set excerptSchemaVersion to 1 and never stamp.
// A delete of an absent element still writes its tombstone.

#include "VornCore/CRDT/CanvasCRDTOperation.h"
#include "VornCore/CRDT/CanvasKivoPayload.h"
#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/InkStroke.h"
#include "VornCore/Ink/InkSyncContract.h"

#include <QString>
#include <QUuid>
#include <map>
#include <optional>
#include <vector>

namespace vorn::CanvasKivoAdapter {

// --- edits (one CRDT operation at a time) ---

void upsertNode(const NoteNode& node, CanvasKivoPayload& payload);
void deleteNode(const QUuid& id, CanvasKivoPayload& payload);
void upsertLink(const Link& link, CanvasKivoPayload& payload);
void deleteLink(const QUuid& id, CanvasKivoPayload& payload);
void upsertDiagramPrimitive(const DiagramPrimitive& primitive, CanvasKivoPayload& payload);
void deleteDiagramPrimitive(const QUuid& id, CanvasKivoPayload& payload);
void upsertMark(const Mark& mark, CanvasKivoPayload& payload);
void deleteMark(const QUuid& id, CanvasKivoPayload& payload);
void deleteStroke(const QString& id, CanvasKivoPayload& payload);
void applyOperation(const CanvasCRDTOperation& operation, CanvasKivoPayload& payload);

// --- the whole canvas ---

// The payload of a new canvas (CanvasKivoPayload::empty).
CanvasKivoPayload bootstrapCanvasRoot(const QString& workspaceId, const QString& canvasLogicalId,
                                      const QString& canonicalCanvasPath, const QString& title);
// Sets the viewport only (no stamp).
void applyViewport(double zoomScale, Size panOffset, CanvasKivoPayload& payload);
struct Viewport {
    double zoom = 1;
    Size pan;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};
Viewport readViewport(const CanvasKivoPayload& payload);

// Replaces nodes, links, primitives, strokes (and their order), excerpts and
// marks with the given ones, clears the tombstones of the written nodes,
// links and primitives, sets the viewport and excerptSchemaVersion 1, and
// stamps. Other tombstones and the rest of meta stay.
void applyCanvasValuesToDoc(const std::vector<NoteNode>& nodes, const std::vector<Link>& links,
                            const std::vector<DiagramPrimitive>& diagramPrimitives, double zoomScale,
                            Size panOffset, const std::vector<InkStroke>& inkStrokes,
                            const std::vector<Excerpt>& annotationAnchors, const CanvasMarks& marks,
                            CanvasKivoPayload& payload);

struct BuiltCanvasState {
    std::vector<NoteNode> nodes;
    std::vector<Link> links;
    std::vector<DiagramPrimitive> diagramPrimitives;
    InkSyncContract inkSync;
    CanvasMarks marks;
    double zoomScale = 1;
    Size panOffset;
};
// The live canvas of a payload. `notePaths` gives the Vault-relative path of
// a note by its UUID; a node whose note it names gets that path as `ref`.
// The element lists are in the order of the payload maps. Excerpts are taken
// from `payload.excerpts` by callers that need them.
BuiltCanvasState buildCanvasStateFromDoc(const CanvasKivoPayload& payload,
                                         const std::map<QUuid, QString>& notePaths);

// --- single elements ---

NodePayload nodePayload(const NoteNode& node);
std::optional<NoteNode> noteNode(const NodePayload& payload, const std::map<QUuid, QString>& notePaths);
LinkPayload linkPayload(const Link& link);
std::optional<Link> link(const LinkPayload& payload);
DiagramPrimitivePayload diagramPrimitivePayload(const DiagramPrimitive& primitive);
std::optional<DiagramPrimitive> diagramPrimitive(const DiagramPrimitivePayload& payload);

// At most 512 user-perceived characters of a free-standing note's Markdown;
// nothing for a portal, a file-backed note or empty Markdown.
std::optional<QString> contentPreview(const NoteNode& node);

// --- marks and ink ---

MarkPayload markPayload(const Mark& mark);
std::optional<Mark> mark(const MarkPayload& payload);
MarkInterpretationPayload markInterpretationPayload(const MarkInterpretation& interpretation);
std::optional<MarkInterpretation> markInterpretation(const MarkInterpretationPayload& payload);
// Readable marks by creation time (ties by id text); memberships of live,
// untombstoned strokes into surviving marks; interpretations of surviving marks.
CanvasMarks canvasMarks(const CanvasKivoPayload& payload);
// Replaces marks, membership and interpretations (no stamp, tombstones untouched).
void applyCanvasMarks(const CanvasMarks& marks, CanvasKivoPayload& payload);

// Sample times become a running maximum from 0, so they never decrease.
StrokePayload strokePayload(const InkStroke& stroke);
// A point without pressure reads 0.5.
InkStroke inkStroke(const StrokePayload& payload);
// The live strokes: strokeOrder, then unordered strokes by id; first
// occurrence only; no tombstoned, deleted or single-point strokes.
std::vector<InkStroke> inkStrokes(const CanvasKivoPayload& payload);
// The ink sync contract: ordered live strokes, and a tombstone for every
// deleted or tombstoned stroke and every other tombstone.
InkSyncContract inkSync(const CanvasKivoPayload& payload);

} // namespace vorn::CanvasKivoAdapter
