#pragma once

// One canvas tab of a window: its own back/forward history of canvas
// identifiers, oldest first, and the position of the canvas it shows.
//
// Invariant kept by every strip operation: history is not empty and
// 0 ≤ historyIndex < history.size(). Decoding does not check it; canvasID()
// of a tab that breaks it answers the nearest entry, or a null UUID for an
// empty history, rather than failing.
//
// JSON: {"id": UUID, "history": [UUID], "historyIndex": integer}, all required.

#include "VornCore/JSON/JSONCoder.h"

#include <QUuid>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace vorn {

struct CanvasTab {
    QUuid id;
    std::vector<QUuid> history;
    std::int64_t historyIndex = 0;

    QUuid canvasID() const;
    bool canGoBack() const { return historyIndex > 0; }
    bool canGoForward() const { return historyIndex < static_cast<std::int64_t>(history.size()) - 1; }

    friend bool operator==(const CanvasTab&, const CanvasTab&) = default;
};

template <>
struct JSONCoder<CanvasTab> {
    static void encode(const CanvasTab& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<CanvasTab, JSONError> decode(const nlohmann::json& value,
                                                                    const JSONDecoder& decoder);
};

std::ostream& operator<<(std::ostream& os, const CanvasTab& tab);

} // namespace vorn
