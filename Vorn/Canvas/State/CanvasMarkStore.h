#pragma once

// The mark store of the canvas a window shows: adding and upserting single
// marks, stroke membership, stored interpretations, the bounds and geometry
// hash of a mark and the reading of an ink mark's handwriting. Each change
// stores into the canvas content and emits its CRDT operation through the
// canvas state's emission point; none registers undo.
//
// A QObject so that a reading that suspends notices that the store went
// (with its canvas state). GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Ink/InkStroke.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class AIRecognitionClient;
class CanvasContent;
class InkStore;
class TextRecognizer;
struct CanvasCRDTOperation;

class CanvasMarkStore : public QObject {
    Q_OBJECT

public:
    using Emit = std::function<void(const CanvasCRDTOperation&)>;

    // The content holds the marks, the ink store their strokes; `canvasPath`
    // and `vaultRoot` are the canvas state's variables, read when a reading
    // ends; `emitOperation` is the state's emission point. All must outlive the store.
    CanvasMarkStore(CanvasContent& content, const InkStore& ink, const std::optional<QUrl>& canvasPath,
                    const std::optional<QUrl>& vaultRoot, TextRecognizer& recognizer,
                    AIRecognitionClient& aiRecognition, Emit emitOperation);

    // Appends the mark (no duplicate check) and emits markUpsert.
    void addMark(const Mark& mark);
    // Replaces the first mark with the id, else appends; emits markUpsert of
    // the mark as given (modifiedAt untouched).
    void upsertMark(const Mark& mark);
    // Upserts the marks, sets the memberships and stores the interpretations
    // of ink marks that exist (each emitting its operation).
    void upsertMarks(const std::vector<Mark>& marks, const std::map<QString, QUuid>& membership,
                     const std::map<QUuid, MarkInterpretation>& interpretations);
    // Sets one entry and emits markMembershipSet, unless it already holds the mark.
    void setMarkMembership(const QString& strokeID, const QUuid& markID);
    // The ink store's strokes whose membership entry is the mark, in store order.
    std::vector<InkStroke> strokesForMark(const QUuid& markID) const;
    // A text mark's laid-out bounds; an ink mark's sample-point box (widths
    // not counted); absent for a missing mark or ink without samples.
    std::optional<Rect> markBounds(const QUuid& markID) const;
    // MarkGeometry::hash of an ink mark's strokes; absent for a missing mark,
    // a text mark or a mark without strokes.
    std::optional<QString> markGeometryHash(const QUuid& markID) const;
    // Stores an ink mark's interpretation and emits it; nothing for a missing or text mark.
    void setMarkInterpretation(const MarkInterpretation& interpretation, const QUuid& markID);

    // Reads an ink mark's strokes, at most one run per mark. The result is
    // stored only when the canvas, Vault root, request, mark, ink and
    // interpretation are still those of the start; empty text leaves `failed`.
    QCoro::Task<void> recognizeMark(QUuid markID);
    // Ends the mark's request when it still holds the token (and a `reading` status).
    void endMarkRecognitionRequest(const QUuid& markID, const QUuid& token);
    // The running reads: mark id -> token of the read.
    const std::map<QUuid, QUuid>& markRecognitionRequests() const { return markRecognitionRequests_; }
    // Forgets the running read of a mark that leaves (or of every mark); its
    // result is then not stored.
    void dropMarkRecognitionRequest(const QUuid& markID) { markRecognitionRequests_.erase(markID); }
    void dropMarkRecognitionRequests() { markRecognitionRequests_.clear(); }
    // The on-device recognizer of this canvas's handwriting; the services'
    // unless set (tests install their own). Not owned.
    TextRecognizer* textRecognizer = nullptr;
    TextRecognizer& handwritingRecognizer() const;
    // The backend's AI step after a reading with the canvas; the services'
    // unless set (tests install their own). Not owned.
    AIRecognitionClient* aiRecognitionClient = nullptr;
    AIRecognitionClient& aiRecognition() const;

private:
    CanvasContent& content_;
    const InkStore& ink_;
    const std::optional<QUrl>& canvasPath_;
    const std::optional<QUrl>& vaultRoot_;
    Emit emit_;
    std::map<QUuid, QUuid> markRecognitionRequests_; // mark id -> token of the running read
};

} // namespace vorn
