#pragma once

// Shared helpers of the document-model tests.

#include "VornCore/Document/NoteNode.h"
#include "VornCore/JSON/JSONCodingService.h"

#include <QString>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

// Internal linkage, so that other test files may print these types their own way.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QUuid& id, std::ostream* os) {
    *os << id.toString().toStdString();
}

namespace vorn::testing {

inline const char* kNodeID = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
inline const char* kOtherID = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";
inline const char* kThirdID = "A1B2C3D4-0000-4000-8000-123456789ABC";
inline const char* kDate = "2025-03-14T09:26:53.589Z";

inline QUuid uuid(const char* text) {
    return QUuid::fromString(QString::fromLatin1(text));
}

// A note titled "N" with the given id text and frame.
inline NoteNode nodeAt(const char* id, Rect bounds, const QString& appearance = "card") {
    NoteNode n = NoteNode::make(uuid(id), "N", bounds);
    n.appearanceRawValue = appearance;
    return n;
}

template <class T>
std::expected<T, JSONError> decodeJSON(const nlohmann::json& j) {
    return JSONCodingService().decoder().decode<T>(j.dump());
}

// The value's JSON as written by the service, parsed back for inspection.
template <class T>
nlohmann::json encodeJSON(const T& value) {
    auto text = JSONCodingService().compactEncoder().encode(value);
    EXPECT_TRUE(text.has_value()) << text.error();
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

} // namespace vorn::testing
