#include "VornCore/JSON/JSONCodingService.h"

namespace vorn {

JSONEncoder JSONCodingService::encoder() const {
    return JSONEncoder({.prettyPrinted = true, .sortedKeys = true}, JSONDateStrategy::iso8601);
}

JSONEncoder JSONCodingService::compactEncoder() const {
    return JSONEncoder({.prettyPrinted = false, .sortedKeys = false}, JSONDateStrategy::iso8601);
}

JSONDecoder JSONCodingService::decoder() const {
    return JSONDecoder(JSONDateStrategy::iso8601);
}

JSONDecoder JSONCodingService::legacyDecoder() const {
    return JSONDecoder(JSONDateStrategy::secondsSinceReferenceDate);
}

std::string JSONCodingService::iso8601String(Date date) {
    ISO8601DateFormatter formatter;
    return formatter.string(date);
}

} // namespace vorn
