#pragma once

// Helpers for the tests of the canvas state core (data model, snapshots,
// CRDT emission, node store, deletion, drag commits): recording stand-ins of
// the relations and excerpt services, a node maker, and the kinds and
// subjects of recorded CRDT operations.

#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasItemTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "VaultManagerTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorn::testing::core {

using testing::PrintedLines;
using testing::TempFolder;

class RecordingRelationService : public CanvasRelationService {
public:
    void relinkRelations(CanvasState&, const std::map<QUuid, QString>& unsaved) override {
        ++relinkCount;
        lastUnsaved = unsaved;
    }
    int relinkCount = 0;
    std::map<QUuid, QString> lastUnsaved;
};

class RecordingExcerptService : public CanvasExcerptService {
public:
    struct Refresh {
        std::optional<QString> noteText;
        std::function<bool(const Excerpt&)> selects;
    };
    void reattachExcerpts(CanvasState&) override { ++reattachCount; }
    void refreshExcerpts(CanvasState&, const std::function<bool(const Excerpt&)>& selects,
                         const std::optional<QString>& noteText) override {
        refreshes.push_back({noteText, selects});
    }
    void refreshAllExcerpts(CanvasState&) override { ++refreshAllCount; }
    int reattachCount = 0;
    int refreshAllCount = 0;
    std::vector<Refresh> refreshes;
};

// A canvas state with recording services installed.
struct RecordedCanvasState {
    RecordedCanvasState() {
        state.setRelationService(&relations);
        state.setExcerptService(&excerpts);
    }
    ~RecordedCanvasState() {
        state.setRelationService(nullptr);
        state.setExcerptService(nullptr);
    }
    RecordingRelationService relations;
    RecordingExcerptService excerpts;
    CanvasState state{vorn::testing::canvasStateServices()};
};

// A 100 x 60 node whose position is the top-left corner of its bounds.
inline NoteNode makeCornerNode(const QString& title, std::optional<QString> ref = std::nullopt,
                               Point position = Point{0, 0}) {
    NoteNode node = NoteNode::make(QUuid::createUuid(), title, Rect{position, Size{100, 60}}, position);
    node.ref = std::move(ref);
    return node;
}

inline QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// "nodeUpsert", "linkDelete", ... of each operation, in order.
inline std::vector<std::string> kinds(const std::vector<CanvasCRDTOperation>& operations) {
    std::vector<std::string> names;
    for (const auto& operation : operations)
        names.emplace_back(caseName(operation.kind()));
    return names;
}

// The identifiers the operations name (node, link or stroke id), in order.
inline std::vector<QString> subjects(const std::vector<CanvasCRDTOperation>& operations) {
    std::vector<QString> ids;
    for (const auto& operation : operations) {
        if (const auto* v = operation.as<CanvasCRDTOperation::NodeUpsert>())
            ids.push_back(uuidText(v->node.id));
        else if (const auto* v = operation.as<CanvasCRDTOperation::NodeDelete>())
            ids.push_back(uuidText(v->id));
        else if (const auto* v = operation.as<CanvasCRDTOperation::LinkUpsert>())
            ids.push_back(uuidText(v->link.id));
        else if (const auto* v = operation.as<CanvasCRDTOperation::LinkDelete>())
            ids.push_back(uuidText(v->id));
        else if (const auto* v = operation.as<CanvasCRDTOperation::StrokeDelete>())
            ids.push_back(v->id);
        else
            ids.push_back(QString());
    }
    return ids;
}

inline std::vector<QUuid> nodeIDs(const CanvasState& state) {
    std::vector<QUuid> ids;
    for (const auto& node : state.content().nodes())
        ids.push_back(node.id);
    return ids;
}

inline std::vector<QUuid> linkIDs(const CanvasState& state) {
    std::vector<QUuid> ids;
    for (const auto& link : state.content().links())
        ids.push_back(link.id);
    return ids;
}

} // namespace vorn::testing::core
