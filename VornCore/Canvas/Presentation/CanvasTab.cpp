#include "VornCore/Canvas/Presentation/CanvasTab.h"

#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <algorithm>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

QUuid CanvasTab::canvasID() const {
    if (history.empty())
        return {};
    const auto last = static_cast<std::int64_t>(history.size()) - 1;
    return history[static_cast<std::size_t>(std::clamp<std::int64_t>(historyIndex, 0, last))];
}

void JSONCoder<CanvasTab>::encode(const CanvasTab& t, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", t.id);
    json history = json::array();
    for (const QUuid& id : t.history)
        history.push_back(ValueCoding<QUuid>::encode(id, e));
    out["history"] = std::move(history);
    w.set("historyIndex", t.historyIndex);
}

std::expected<CanvasTab, JSONError> JSONCoder<CanvasTab>::decode(const nlohmann::json& v,
                                                                 const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasTab"));
    CanvasTab t;
    VORN_TRY(t.id, r.required<QUuid>("id"));
    if (!v.contains("history"))
        return std::unexpected(JSONError::keyNotFound("history"));
    const json& history = v.at("history");
    if (history.is_null())
        return std::unexpected(JSONError::valueNotFound("Array").atKey("history"));
    auto decoded = detail::decodeArray<QUuid>(
        history, [&](const json& element) { return ValueCoding<QUuid>::decode(element, d); });
    if (!decoded)
        return std::unexpected(std::move(decoded.error().atKey("history")));
    t.history = std::move(*decoded);
    VORN_TRY(t.historyIndex, r.required<std::int64_t>("historyIndex"));
    return t;
}

std::ostream& operator<<(std::ostream& os, const CanvasTab& tab) {
    auto text = JSONCodingService().compactEncoder().encode(tab);
    return os << (text ? *text : text.error().message());
}

} // namespace vorn
