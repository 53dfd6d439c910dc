#pragma once

// Turns handwriting on the canvas into note text. The handler holds the
// live canvas and one reader of ink (`recognize`) and keeps no state of its
// own between calls, so a short-lived handler behaves like a long-lived one.
//
// Adding ink to a note: the ink (a mark it touches always whole) leaves the
// canvas at once and a drop mark with a pending drop stands for it while the
// ink is read. Read text is appended to the note's Markdown as an annotation
// block and the drop mark goes; unreadable ink comes back as it was with its
// marks and links. One undo step "Add to Note" (tagged with the drop mark's
// id) covers the drop; the toast's "Undo" acts only while that step is the
// one on top.
//
// The canvas is held weakly: an operation that finds it gone after reading
// gives up. The toasts outlive every handler. GUI thread only; the default
// reader runs off it.

#include "Vorn/Canvas/Handlers/LinkLabelDetectionHandler.h"
#include "Vorn/Canvas/Handlers/SelectedInkDragHandler.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/InkStroke.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class CanvasState;
class TextRecognizer;
class ToastManager;

class ExcerptFlowHandler final : public EndpointWritingHandler {
public:
    // Reads strokes lying in a world rectangle as text; empty when nothing
    // could be read. Never fails otherwise.
    using Recognize = SelectedInkDragHandler::Recognize;

    // One drop of ink into a note, shared by the running call and its undo step.
    struct DropReceipt {
        bool applied = true;
        std::optional<QString> text;
    };

    // Without a reader the canvas's handwriting recognizer reads (defaultRecognizer).
    ExcerptFlowHandler(CanvasState& canvasState, ToastManager& toasts, Recognize recognize = {});

    // The reader every handler uses unless given its own: the ink drawn at
    // ×3 into its bounds grown by 14, on a contrasting background, read on
    // device (no AI step); title and body joined with "\n", untrimmed.
    static Recognize defaultRecognizer(TextRecognizer& recognizer);

    // The approved reading of the one ink mark made of exactly these strokes
    // whose geometry still matches, untrimmed; nothing otherwise.
    std::optional<QString> approvedInterpretationText(const std::vector<InkStroke>& strokes) const;

    // Reports ink store changes already made as the canvas's CRDT operations.
    void emitInkMutations(const std::vector<InkMutation>& mutations) const;

    // The handwriting-to-note drop of `strokes` (as they now stand) into
    // `node`; `inkBefore` is the same ink before the caller moved it, and
    // `onDropped` runs once the drop is committed, before the ink is read.
    // True when the text stands in the note.
    QCoro::Task<bool> addInkToNote(std::vector<InkStroke> strokes, NoteNode node,
                                   std::optional<std::vector<InkStroke>> inkBefore = std::nullopt,
                                   std::function<void()> onDropped = {});

    // Writing at the open end of a dangling link from a note: the cluster is
    // read ("Reading handwriting…") and becomes an excerpt of the note that
    // the link now points at ("Added to note"; unread while link and ink are
    // unchanged: "Couldn't read handwriting. Group ink to retry."). False at
    // once, showing and changing nothing, when the cluster does not qualify.
    QCoro::Task<bool> handleEndpointWriting(std::vector<InkStroke> strokes, Rect clusterBounds) override;
    // The dangling link from a note whose open end is nearest the point
    // within 36 view points; equal distances go to the smaller id text.
    std::optional<Link> nearestDanglingLink(Point worldPoint) const;
    QCoro::Task<std::optional<Excerpt>> recognizeAndAttach(std::vector<InkStroke> strokes,
                                                           QUuid danglingLinkID);
    // Reads the ink (a mark it touches goes whole) and attaches it as an ink
    // excerpt of the node's note, unless the canvas, the node, the ink, its
    // marks or the link changed during the reading.
    QCoro::Task<std::optional<Excerpt>> recognizeAndAttach(std::vector<InkStroke> strokes, NoteNode node,
                                                           std::optional<Link> link,
                                                           std::optional<std::vector<InkStroke>> inkBefore);
    // Writing becomes an excerpt of the node's note: the text goes into the
    // note as the excerpt's annotation block, the marks owning the strokes
    // (and markIDs) are consumed, their links and `link` point at the
    // excerpt; one undo step "Attach Excerpt".
    Excerpt attachExcerpt(const QString& text, const std::vector<InkStroke>& strokes, const NoteNode& node,
                          const std::optional<Link>& link, const QSet<QUuid>& markIDs, const Rect& bounds,
                          double fontSize, const std::optional<std::vector<InkStroke>>& inkBefore,
                          WritingTextAlignment textAlignment);
    // Writes, replaces or (empty text) clears the excerpt's block in the note
    // of its linked node; without a text its ocrText.
    void writeAnnotationBlock(const Excerpt& excerpt, const std::optional<QString>& text) const;
    static void writeAnnotationBlock(CanvasState& canvasState, const Excerpt& excerpt,
                                     const std::optional<QString>& text);
    // Clears the current toast when it has this identifier.
    static void dismissToast(ToastManager& toasts, const std::optional<QUuid>& id);

    // Sends the selected-ink drag's drops onto notes here (with the drag's
    // own reader), clearing the ink selection once a drop is taken.
    static void connectDropOntoNote(SelectedInkDragHandler& dragHandler, CanvasState& canvasState,
                                    ToastManager& toasts);

    // Brings every excerpt in step with the ink: stroke identifiers that no
    // longer exist leave it, and an excerpt still shown as ink takes the
    // bounds of its remaining strokes. Updates each excerpt that changed.
    void reconcileExcerptsWithInk();
    // Text edited inside the note's annotation block of the excerpt: the
    // excerpt's text follows, shown as text from then on. Nothing for a
    // missing excerpt or an unchanged text.
    void applyAnnotationEdit(const QUuid& anchorID, const QString& text, const std::optional<QUuid>& nodeID);

    // Removes the excerpt with its link and puts its source ink back on the
    // canvas, as one undo step "Remove Excerpt"; nothing for a missing one
    // (ExcerptFlowHandlerRemoval.cpp).
    void removeExcerpt(const QUuid& excerptID);
    CanvasState* canvasState() const { return canvasState_; }
    const Recognize& recognize() const { return recognize_; }

private:
    QPointer<CanvasState> canvasState_;
    ToastManager* toasts_;
    Recognize recognize_;
};

// The union of the strokes' sample points grown by their largest half
// width; null when they have no samples.
Rect strokesBounds(const std::vector<InkStroke>& strokes);

} // namespace vorn
