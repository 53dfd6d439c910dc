#pragma once

// The relation between two nodes that a line stands for: a link turned into a
// line keeps it so that the line can become that link again.
// JSON: {"sourceNodeID": UUID, "targetNodeID": UUID, "label": text (only when present)}.

#include "VornCore/JSON/JSONCoder.h"

#include <QString>
#include <QUuid>
#include <iosfwd>
#include <optional>

namespace vorn {

struct SavedLineRelation {
    QUuid sourceNodeID;
    QUuid targetNodeID;
    std::optional<QString> label;

    friend bool operator==(const SavedLineRelation&, const SavedLineRelation&) = default;
};

template <>
struct JSONCoder<SavedLineRelation> {
    static void encode(const SavedLineRelation& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<SavedLineRelation, JSONError> decode(const nlohmann::json& value,
                                                                            const JSONDecoder& decoder);
};

std::ostream& operator<<(std::ostream& os, const SavedLineRelation& relation);

} // namespace vorn
