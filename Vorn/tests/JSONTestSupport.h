#pragma once

// Stored JSON documents parsed for the tests to inspect.

#include <QByteArray>
#include <nlohmann/json.hpp>

namespace vorn::testing {

inline nlohmann::json parseJSON(const QByteArray& bytes) {
    return nlohmann::json::parse(bytes.toStdString());
}

} // namespace vorn::testing
