// The mark store's single-mark operations: adding, upserting and removing
// marks, stroke membership, the bounds and geometry hash of a mark, stored
// interpretations and the reading of an ink mark. Each change emits its CRDT
// operation; none registers undo.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/Ink/HandwritingRecognition.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

void CanvasState::addMark(const Mark& mark) {
    auto marks = content_->marks();
    marks.push_back(mark);
    content_->setMarks(std::move(marks));
    emitCRDTOperation(CanvasCRDTOperation::markUpsert(mark));
}

void CanvasState::upsertMark(const Mark& mark) {
    auto marks = content_->marks();
    if (const auto found = std::ranges::find(marks, mark.id, &Mark::id); found != marks.end())
        *found = mark;
    else
        marks.push_back(mark);
    content_->setMarks(std::move(marks));
    emitCRDTOperation(CanvasCRDTOperation::markUpsert(mark));
}

void CanvasState::removeMark(const QUuid& markID) {
    if (!content_->mark(markID))
        return;
    auto marks = content_->marks();
    std::erase_if(marks, [&](const Mark& m) { return m.id == markID; });
    content_->setMarks(std::move(marks));
    auto membership = content_->markMembership();
    std::erase_if(membership, [&](const auto& entry) { return entry.second == markID; });
    if (membership.size() != content_->markMembership().size())
        content_->setMarkMembership(std::move(membership));
    if (content_->markInterpretations().contains(markID)) {
        auto interpretations = content_->markInterpretations();
        interpretations.erase(markID);
        content_->setMarkInterpretations(std::move(interpretations));
    }
    markRecognitionRequests_.erase(markID);
    if (content_->markRecognitionStatus().contains(markID)) {
        auto status = content_->markRecognitionStatus();
        status.erase(markID);
        content_->setMarkRecognitionStatus(std::move(status));
    }
    emitCRDTOperation(CanvasCRDTOperation::markDelete(markID));
    if (selection_->selectedMarkID() == markID)
        selectMark(std::nullopt);
    if (editSession_->editingMarkID() == markID) {
        editSession_->setEditingMarkID(std::nullopt);
        editSession_->setMarkEditOriginal(std::nullopt);
    }
}

void CanvasState::restorePendingMarkDrop(const QUuid& markID) {
    const auto found = content_->mark(markID);
    if (!found || !found->pendingDrop)
        return;
    const PendingMarkDrop drop = *found->pendingDrop;
    removeMark(markID);
    if (editSession_->writingDrop() && editSession_->writingDrop()->id == markID)
        editSession_->setWritingDrop(std::nullopt);
    std::vector<InkMutation> upserts;
    for (const StrokePayload& payload : drop.sourceInk)
        upserts.push_back(
            InkMutation::upsert(SharedInkStroke(CanvasDocumentInk::inkStroke(payload)), std::nullopt));
    if (!upserts.empty()) {
        metalRuntime().applyInkMutations(upserts);
        emitInkCRDTOperations(upserts, *this);
    }
    upsertMarks(drop.sourceMarks.marks, drop.sourceMarks.membership, drop.sourceMarks.interpretations);
    for (const Link& link : drop.originalLinks)
        if (content_->node(link.sourceNodeID))
            addLink(link, false);
}

void CanvasState::upsertMarks(const std::vector<Mark>& marks, const std::map<QString, QUuid>& membership,
                              const std::map<QUuid, MarkInterpretation>& interpretations) {
    for (const Mark& m : marks)
        upsertMark(m);
    for (const auto& [strokeID, markID] : membership)
        setMarkMembership(strokeID, markID);
    for (const auto& [markID, interpretation] : interpretations)
        setMarkInterpretation(interpretation, markID);
}

void CanvasState::setMarkMembership(const QString& strokeID, const QUuid& markID) {
    if (const auto found = content_->markMembership().find(strokeID);
        found != content_->markMembership().end() && found->second == markID)
        return;
    auto membership = content_->markMembership();
    membership[strokeID] = markID;
    content_->setMarkMembership(std::move(membership));
    emitCRDTOperation(CanvasCRDTOperation::markMembershipSet(strokeID, markID));
}

std::optional<Rect> CanvasState::markBounds(const QUuid& markID) const {
    const std::optional<Mark> found = content_->mark(markID);
    if (!found)
        return std::nullopt;
    if (found->kind == MarkKind::text)
        return MarkTextLayout::worldBounds(*found);
    Rect bounds = Rect::null();
    for (const InkStroke& stroke : strokesForMark(markID))
        for (const auto& sample : stroke.samples)
            bounds = bounds.isNull() ? Rect(sample.point.x, sample.point.y, 0, 0)
                                     : bounds.united(Rect(sample.point.x, sample.point.y, 0, 0));
    if (bounds.isNull())
        return std::nullopt;
    return bounds;
}

std::optional<QString> CanvasState::markGeometryHash(const QUuid& markID) const {
    const std::optional<Mark> found = content_->mark(markID);
    if (!found || found->kind == MarkKind::text)
        return std::nullopt;
    const std::vector<InkStroke> strokes = strokesForMark(markID);
    if (strokes.empty())
        return std::nullopt;
    return MarkGeometry::hash(strokes);
}

void CanvasState::setMarkInterpretation(const MarkInterpretation& interpretation, const QUuid& markID) {
    const std::optional<Mark> found = content_->mark(markID);
    if (!found || found->kind == MarkKind::text)
        return;
    auto interpretations = content_->markInterpretations();
    interpretations[markID] = interpretation;
    content_->setMarkInterpretations(std::move(interpretations));
    emitCRDTOperation(CanvasCRDTOperation::markInterpretationUpsert(markID, interpretation));
}

void CanvasState::endMarkRecognitionRequest(const QUuid& markID, const QUuid& token) {
    const auto request = markRecognitionRequests_.find(markID);
    if (request == markRecognitionRequests_.end() || request->second != token)
        return;
    markRecognitionRequests_.erase(request);
    if (const auto status = content_->markRecognitionStatus().find(markID);
        status != content_->markRecognitionStatus().end() &&
        status->second == MarkRecognitionStatus::reading) {
        auto statuses = content_->markRecognitionStatus();
        statuses.erase(markID);
        content_->setMarkRecognitionStatus(std::move(statuses));
    }
}

TextRecognizer& CanvasState::handwritingRecognizer() const {
    return *textRecognizer;
}

QCoro::Task<void> CanvasState::recognizeMark(QUuid markID) {
    if (markRecognitionRequests_.contains(markID))
        co_return;
    const std::optional<Rect> bounds = markBounds(markID);
    const std::optional<Mark> captured = content_->mark(markID);
    if (!bounds || !captured || captured->kind == MarkKind::text)
        co_return;
    std::vector<InkStroke> strokes = strokesForMark(markID);
    if (strokes.empty())
        co_return;
    const QString hash = MarkGeometry::hash(strokes);
    std::optional<MarkInterpretation> interpretation;
    if (const auto found = content_->markInterpretations().find(markID);
        found != content_->markInterpretations().end())
        interpretation = found->second;
    const std::optional<QUrl> canvasPath = currentCanvasPath_;
    const std::optional<QUrl> root = vaultRoot;
    const QUuid token = QUuid::createUuid();
    markRecognitionRequests_[markID] = token;
    auto statuses = content_->markRecognitionStatus();
    statuses[markID] = MarkRecognitionStatus::reading;
    content_->setMarkRecognitionStatus(std::move(statuses));

    const QPointer<CanvasState> self(this);
    const OCRText read = co_await recognizeHandwriting(std::move(strokes), OCRContextHint::generic(), nullptr,
                                                       *bounds, handwritingRecognizer());
    if (!self)
        co_return;
    const QString text = joinedText(VisionOCRParse{read.title, read.body, 0, false, {}}).trimmed();
    const auto stillApplies = [&] {
        if (currentCanvasPath_ != canvasPath || vaultRoot != root)
            return false;
        if (const auto request = markRecognitionRequests_.find(markID);
            request == markRecognitionRequests_.end() || request->second != token)
            return false;
        if (content_->mark(markID) != captured || markGeometryHash(markID) != hash)
            return false;
        const auto now = content_->markInterpretations().find(markID);
        const std::optional<MarkInterpretation> current =
            now == content_->markInterpretations().end() ? std::nullopt : std::optional(now->second);
        return current == interpretation;
    };
    if (stillApplies()) {
        if (!text.isEmpty()) {
            setMarkInterpretation(MarkInterpretation{text, MarkProvenance::ocr, false, hash, Date::now()},
                                  markID);
        } else {
            auto failed = content_->markRecognitionStatus();
            failed[markID] = MarkRecognitionStatus::failed;
            content_->setMarkRecognitionStatus(std::move(failed));
        }
    }
    endMarkRecognitionRequest(markID, token);
}

} // namespace vorn
