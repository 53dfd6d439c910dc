#pragma once

// The ink of one canvas in the form that stays consistent with other copies:
// every stroke as a record under its identifier, the drawing order, and a
// tombstone (with the deletion time) for every deleted identifier. A plain
// value.
//
// Invariants kept by every operation and by reading the JSON form:
//  - strokeOrder holds no identifier twice;
//  - strokeOrder lists exactly the identifiers that have a record and no
//    tombstone.
// A record under a tombstoned identifier exists only in a contract built from
// parts that hold both; it is never listed, never returned and dropped by a
// merge.
//
// merge() is deterministic and symmetric: two copies that merge each other
// end with the same records, order and deletion times; a tombstone on either
// side always wins.
//
// JSON form (keys as the fields): a contract {"strokes": {id: record},
// "strokeOrder": [id], "tombstones": {id: tombstone}}, all three required; a
// record {"id", "samples", "color", "width", "toolType", "createdAtMs"}; a
// sample {"x", "y", "pressure", "tMs"} with "azimuth" and "altitude" only when
// present; a colour {"r", "g", "b", "a"}; a tombstone {"strokeID",
// "deletedAtMs"}. Unknown keys are ignored; reading normalises the order.

#include "VornCore/Ink/InkStroke.h"
#include "VornCore/Ink/SharedInkStroke.h"
#include "VornCore/JSON/JSONCoder.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorn {

struct InkSyncContract {
    struct SampleRecord {
        double x = 0;
        double y = 0;
        double pressure = 0;
        std::int64_t tMs = 0; // from the stroke's first sample, never decreasing, never negative
        std::optional<double> azimuth;
        std::optional<double> altitude;

        friend bool operator==(const SampleRecord&, const SampleRecord&) = default;
    };

    struct InkColorRecord {
        double r = 0;
        double g = 0;
        double b = 0;
        double a = 1;

        friend bool operator==(const InkColorRecord&, const InkColorRecord&) = default;
    };

    struct StrokeRecord {
        QString id;
        std::vector<SampleRecord> samples;
        InkColorRecord color;
        double width = 0;
        QString toolType;
        std::int64_t createdAtMs = 0;

        // Times become a running maximum from 0: a sample without a time
        // repeats the previous stored time.
        static StrokeRecord from(const InkStroke& stroke);
        InkStroke inkStroke() const;

        friend bool operator==(const StrokeRecord&, const StrokeRecord&) = default;
    };

    struct Tombstone {
        QString strokeID;
        std::int64_t deletedAtMs = 0;

        friend bool operator==(const Tombstone&, const Tombstone&) = default;
    };

    struct Upsert {
        SharedInkStroke stroke;
        std::optional<int> orderIndex; // absent: at the end
        friend bool operator==(const Upsert&, const Upsert&) = default;
    };
    struct Delete {
        QString strokeID;
        std::int64_t deletedAtMs = 0;
        friend bool operator==(const Delete&, const Delete&) = default;
    };
    using Operation = std::variant<Upsert, Delete>;

    std::map<QString, StrokeRecord> strokes;
    std::vector<QString> strokeOrder;
    std::map<QString, Tombstone> tombstones;

    InkSyncContract() = default;
    // Records and tombstones as given; the order normalised.
    InkSyncContract(std::map<QString, StrokeRecord> strokes, const std::vector<QString>& strokeOrder,
                    std::map<QString, Tombstone> tombstones);
    // An empty contract after applySnapshot(snapshot).
    static InkSyncContract fromSnapshot(const std::vector<InkStroke>& snapshot);

    void apply(const Operation& operation);
    // Adds and replaces the listed strokes (first occurrence of an identifier
    // wins), which lead the order; strokes the list lacks are kept after them.
    void applySnapshot(const std::vector<InkStroke>& snapshot);
    // Forgets the identifier entirely: record, order and tombstone.
    void discardUnpublishedStroke(const QString& id);
    void merge(const InkSyncContract& remote);
    // The live strokes in strokeOrder.
    std::vector<InkStroke> inkStrokes() const;

    friend bool operator==(const InkSyncContract&, const InkSyncContract&) = default;

private:
    void normalizeOrder(const std::vector<QString>& given);
};

// The canonical bytes of a record: compact JSON with sorted keys; empty when
// a number is not finite.
std::string canonicalJSON(const InkSyncContract::StrokeRecord& record);

template <>
struct JSONCoder<InkSyncContract::SampleRecord> {
    static void encode(const InkSyncContract::SampleRecord& value, const JSONEncoder& encoder,
                       nlohmann::json& out);
    [[nodiscard]] static std::expected<InkSyncContract::SampleRecord, JSONError>
    decode(const nlohmann::json& value, const JSONDecoder& decoder);
};
template <>
struct JSONCoder<InkSyncContract::InkColorRecord> {
    static void encode(const InkSyncContract::InkColorRecord& value, const JSONEncoder& encoder,
                       nlohmann::json& out);
    [[nodiscard]] static std::expected<InkSyncContract::InkColorRecord, JSONError>
    decode(const nlohmann::json& value, const JSONDecoder& decoder);
};
template <>
struct JSONCoder<InkSyncContract::StrokeRecord> {
    static void encode(const InkSyncContract::StrokeRecord& value, const JSONEncoder& encoder,
                       nlohmann::json& out);
    [[nodiscard]] static std::expected<InkSyncContract::StrokeRecord, JSONError>
    decode(const nlohmann::json& value, const JSONDecoder& decoder);
};
template <>
struct JSONCoder<InkSyncContract::Tombstone> {
    static void encode(const InkSyncContract::Tombstone& value, const JSONEncoder& encoder,
                       nlohmann::json& out);
    [[nodiscard]] static std::expected<InkSyncContract::Tombstone, JSONError>
    decode(const nlohmann::json& value, const JSONDecoder& decoder);
};
template <>
struct JSONCoder<InkSyncContract> {
    static void encode(const InkSyncContract& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<InkSyncContract, JSONError> decode(const nlohmann::json& value,
                                                                          const JSONDecoder& decoder);
};

} // namespace vorn
