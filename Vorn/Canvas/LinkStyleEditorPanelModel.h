#pragma once

// What the link style editor panel shows of one link: its two endpoints in
// the order they stand on the canvas, the label derived from the source
// note's mention of the target, and the sentences that mention it. Built
// from the live model each time the panel is shown or refreshed; equal
// models show the same thing. GUI thread only (reads the canvas state).

#include "VornCore/Document/Link.h"

#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace vorn {

class CanvasState;

struct LinkStyleEditorPanelModel {
    Link link;
    QString leftEndpointTitle;
    QString rightEndpointTitle;
    std::optional<QString> sourceTitle; // only for a node-to-node link with its target on the canvas
    std::optional<QString> targetTitle;
    bool sourceIsLeft = true;
    std::optional<QString> derivedLabel;
    std::vector<QString> mentions; // in text order

    // Absent when the link or its source node is not on the canvas. Changes
    // nothing but the derived-label memo.
    static std::optional<LinkStyleEditorPanelModel> make(const QUuid& linkID, CanvasState& in);

    friend bool operator==(const LinkStyleEditorPanelModel&, const LinkStyleEditorPanelModel&) = default;
};

} // namespace vorn
