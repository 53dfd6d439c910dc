#include "Vorn/Canvas/State/CanvasMarkStore.h"

#include "Vorn/Canvas/State/CanvasContent.h"

#include "Vorn/Canvas/Ink/HandwritingRecognition.h"
#include "VornCore/CRDT/CanvasCRDTOperation.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Document/MarkGeometry.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

CanvasMarkStore::CanvasMarkStore(CanvasContent& content, const InkStore& ink,
                                 const std::optional<QUrl>& canvasPath, const std::optional<QUrl>& vaultRoot,
                                 TextRecognizer& recognizer, AIRecognitionClient& aiRecognition,
                                 Emit emitOperation)
    : textRecognizer(&recognizer), aiRecognitionClient(&aiRecognition), content_(content), ink_(ink),
      canvasPath_(canvasPath), vaultRoot_(vaultRoot), emit_(std::move(emitOperation)) {}

void CanvasMarkStore::addMark(const Mark& mark) {
    auto marks = content_.marks();
    marks.push_back(mark);
    content_.setMarks(std::move(marks));
    emit_(CanvasCRDTOperation::markUpsert(mark));
}

void CanvasMarkStore::upsertMark(const Mark& mark) {
    auto marks = content_.marks();
    if (const auto found = std::ranges::find(marks, mark.id, &Mark::id); found != marks.end())
        *found = mark;
    else
        marks.push_back(mark);
    content_.setMarks(std::move(marks));
    emit_(CanvasCRDTOperation::markUpsert(mark));
}

void CanvasMarkStore::upsertMarks(const std::vector<Mark>& marks, const std::map<QString, QUuid>& membership,
                                  const std::map<QUuid, MarkInterpretation>& interpretations) {
    for (const Mark& m : marks)
        upsertMark(m);
    for (const auto& [strokeID, markID] : membership)
        setMarkMembership(strokeID, markID);
    for (const auto& [markID, interpretation] : interpretations)
        setMarkInterpretation(interpretation, markID);
}

void CanvasMarkStore::setMarkMembership(const QString& strokeID, const QUuid& markID) {
    if (const auto found = content_.markMembership().find(strokeID);
        found != content_.markMembership().end() && found->second == markID)
        return;
    auto membership = content_.markMembership();
    membership[strokeID] = markID;
    content_.setMarkMembership(std::move(membership));
    emit_(CanvasCRDTOperation::markMembershipSet(strokeID, markID));
}

std::vector<InkStroke> CanvasMarkStore::strokesForMark(const QUuid& markID) const {
    std::vector<InkStroke> members;
    for (const SharedInkStroke& stroke : ink_.strokes()) {
        const auto found = content_.markMembership().find(stroke.id());
        if (found != content_.markMembership().end() && found->second == markID)
            members.push_back(*stroke);
    }
    return members;
}

std::optional<Rect> CanvasMarkStore::markBounds(const QUuid& markID) const {
    const std::optional<Mark> found = content_.mark(markID);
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

std::optional<QString> CanvasMarkStore::markGeometryHash(const QUuid& markID) const {
    const std::optional<Mark> found = content_.mark(markID);
    if (!found || found->kind == MarkKind::text)
        return std::nullopt;
    const std::vector<InkStroke> strokes = strokesForMark(markID);
    if (strokes.empty())
        return std::nullopt;
    return MarkGeometry::hash(strokes);
}

void CanvasMarkStore::setMarkInterpretation(const MarkInterpretation& interpretation, const QUuid& markID) {
    const std::optional<Mark> found = content_.mark(markID);
    if (!found || found->kind == MarkKind::text)
        return;
    auto interpretations = content_.markInterpretations();
    interpretations[markID] = interpretation;
    content_.setMarkInterpretations(std::move(interpretations));
    emit_(CanvasCRDTOperation::markInterpretationUpsert(markID, interpretation));
}

void CanvasMarkStore::endMarkRecognitionRequest(const QUuid& markID, const QUuid& token) {
    const auto request = markRecognitionRequests_.find(markID);
    if (request == markRecognitionRequests_.end() || request->second != token)
        return;
    markRecognitionRequests_.erase(request);
    if (const auto status = content_.markRecognitionStatus().find(markID);
        status != content_.markRecognitionStatus().end() &&
        status->second == MarkRecognitionStatus::reading) {
        auto statuses = content_.markRecognitionStatus();
        statuses.erase(markID);
        content_.setMarkRecognitionStatus(std::move(statuses));
    }
}

TextRecognizer& CanvasMarkStore::handwritingRecognizer() const {
    return *textRecognizer;
}

AIRecognitionClient& CanvasMarkStore::aiRecognition() const {
    return *aiRecognitionClient;
}

QCoro::Task<void> CanvasMarkStore::recognizeMark(QUuid markID) {
    if (markRecognitionRequests_.contains(markID))
        co_return;
    const std::optional<Rect> bounds = markBounds(markID);
    const std::optional<Mark> captured = content_.mark(markID);
    if (!bounds || !captured || captured->kind == MarkKind::text)
        co_return;
    std::vector<InkStroke> strokes = strokesForMark(markID);
    if (strokes.empty())
        co_return;
    const QString hash = MarkGeometry::hash(strokes);
    std::optional<MarkInterpretation> interpretation;
    if (const auto found = content_.markInterpretations().find(markID);
        found != content_.markInterpretations().end())
        interpretation = found->second;
    const std::optional<QUrl> canvasPath = canvasPath_;
    const std::optional<QUrl> root = vaultRoot_;
    const QUuid token = QUuid::createUuid();
    markRecognitionRequests_[markID] = token;
    auto statuses = content_.markRecognitionStatus();
    statuses[markID] = MarkRecognitionStatus::reading;
    content_.setMarkRecognitionStatus(std::move(statuses));

    const QPointer<CanvasMarkStore> self(this);
    const OCRText read = co_await recognizeHandwriting(std::move(strokes), OCRContextHint::generic(), {},
                                                       *bounds, handwritingRecognizer());
    if (!self)
        co_return;
    const QString text = joinedText(VisionOCRParse{read.title, read.body, 0, false, {}}).trimmed();
    const auto stillApplies = [&] {
        if (canvasPath_ != canvasPath || vaultRoot_ != root)
            return false;
        if (const auto request = markRecognitionRequests_.find(markID);
            request == markRecognitionRequests_.end() || request->second != token)
            return false;
        if (content_.mark(markID) != captured || markGeometryHash(markID) != hash)
            return false;
        const auto now = content_.markInterpretations().find(markID);
        const std::optional<MarkInterpretation> current =
            now == content_.markInterpretations().end() ? std::nullopt : std::optional(now->second);
        return current == interpretation;
    };
    if (stillApplies()) {
        if (!text.isEmpty()) {
            setMarkInterpretation(MarkInterpretation{text, MarkProvenance::ocr, false, hash, Date::now()},
                                  markID);
        } else {
            auto failed = content_.markRecognitionStatus();
            failed[markID] = MarkRecognitionStatus::failed;
            content_.setMarkRecognitionStatus(std::move(failed));
        }
    }
    endMarkRecognitionRequest(markID, token);
}

} // namespace vorn
