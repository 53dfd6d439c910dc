#pragma once

// The tabs of one window and the selected one: canvas identifiers only. The
// tab controller resolves them to files, stores the strip as JSON under a
// "canvas.tabs." settings key and maps menu commands onto these operations.
// A plain value; every operation changes it in place and none fails: an
// identifier that names no tab or an index out of range changes nothing.
//
// JSON: {"tabs": [CanvasTab] (required), "selectedTabID": UUID (written only
// when a tab is selected; missing means none)}. Decoding takes the values as
// they are, without checking that selectedTabID names a tab.

#include "VornCore/Canvas/Presentation/CanvasTab.h"

#include <QSet>
#include <optional>

namespace vorn {

struct CanvasTabStrip {
    std::vector<CanvasTab> tabs; // display order
    std::optional<QUuid> selectedTabID;

    const CanvasTab* selectedTab() const;
    std::optional<std::size_t> selectedIndex() const;
    QSet<QUuid> openCanvasIDs() const;

    // Navigates the selected tab to the canvas (dropping its forward
    // history), or opens a new tab after the selected one (at the end without
    // a selection) and selects it.
    void show(const QUuid& canvasID, bool inNewTab);
    // Selects the first tab showing the canvas, else show(canvasID, false).
    void focus(const QUuid& canvasID);
    bool select(std::int64_t index);
    void select(const QUuid& tabID);
    // Wraps around both ends.
    void selectAdjacent(std::int64_t offset);
    // Closing the selected tab selects the tab that takes its place, or the
    // new last tab, or nothing when none remains.
    void close(const QUuid& tabID);
    // Destination clamped to 0...count after the removal; selection kept.
    void move(const QUuid& tabID, std::int64_t destination);
    std::optional<QUuid> goBack();
    std::optional<QUuid> goForward();
    // Takes the canvas out of every history; a tab left with nothing closes.
    void removeCanvas(const QUuid& canvasID);

    friend bool operator==(const CanvasTabStrip&, const CanvasTabStrip&) = default;

private:
    CanvasTab* mutableSelectedTab();
    std::optional<QUuid> step(std::int64_t by);
};

template <>
struct JSONCoder<CanvasTabStrip> {
    static void encode(const CanvasTabStrip& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<CanvasTabStrip, JSONError> decode(const nlohmann::json& value,
                                                                         const JSONDecoder& decoder);
};

std::ostream& operator<<(std::ostream& os, const CanvasTabStrip& strip);

} // namespace vorn
