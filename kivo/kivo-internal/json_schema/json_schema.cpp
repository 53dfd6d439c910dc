#include "kivo-internal/json_schema/json_schema.h"

namespace kivo::json {

namespace {

using Kind = ReadError::Kind;

// The record's fields from an object (any order, unknown keys skipped) or
// from an array of exactly the fields.
ReadResult<std::vector<const BufferedValue*>>
record_fields(const BufferedValue& value, std::span<const FieldSpec> fields, std::string_view record) {
    if (const auto* obj = value.as_object()) {
        return collect_fields(FieldSource::of_object(*obj), fields, record);
    }
    if (const auto* arr = value.as_array()) {
        if (arr->size() != fields.size()) {
            return read_error(Kind::InvalidLength, "invalid length " + std::to_string(arr->size()) +
                                                       ", expected " + std::string(record) + " with " +
                                                       std::to_string(fields.size()) + " elements");
        }
        return collect_fields(FieldSource::of_array(*arr), fields, record);
    }
    return invalid_type(value, std::string(record));
}

ReadResult<ID> read_id(const BufferedValue& v) {
    KIVO_JSON_TRY(text, read_string(v));
    auto id = ID::try_from(*text);
    if (!id) {
        return read_error(Kind::InvalidValue, "invalid ID text \"" + *text + "\"");
    }
    return *id;
}

ReadResult<std::vector<ID>> read_deps(const BufferedValue& v) {
    const auto* arr = v.as_array();
    if (arr == nullptr) {
        return invalid_type(v, "a sequence");
    }
    std::vector<std::string_view> texts;
    texts.reserve(arr->size());
    for (const auto& e : *arr) {
        const auto* s = e.as_string();
        if (s == nullptr) {
            return invalid_type(e, "a string");
        }
        texts.push_back(*s);
    }
    std::vector<ID> out;
    out.reserve(texts.size());
    for (auto text : texts) {
        auto id = ID::try_from(text);
        if (!id) {
            return read_error(Kind::InvalidValue, "invalid ID text \"" + std::string(text) + "\"");
        }
        out.push_back(*id);
    }
    return out;
}

ReadResult<Frontiers> read_start_version(const BufferedValue& v) {
    const auto* obj = v.as_object();
    if (obj == nullptr) {
        return invalid_type(v, "a map");
    }
    Frontiers out;
    for (const auto& m : *obj) {
        auto peer = parse_peer_text(m.key);
        if (!peer) {
            return read_error(Kind::InvalidValue, "invalid peer id \"" + m.key + "\"");
        }
        KIVO_JSON_TRY(counter, read_i32(m.value));
        out.push(ID(*peer, *counter));
    }
    return out;
}

ReadResult<std::optional<std::vector<PeerID>>> read_peers(const BufferedValue& v) {
    if (v.is_null()) {
        return std::optional<std::vector<PeerID>>();
    }
    const auto* arr = v.as_array();
    if (arr == nullptr) {
        return invalid_type(v, "a sequence of peer id strings or null");
    }
    std::vector<PeerID> out;
    out.reserve(arr->size());
    for (const auto& e : *arr) {
        const auto* s = e.as_string();
        if (s == nullptr) {
            return invalid_type(e, "a peer id string");
        }
        auto peer = parse_peer_text(*s);
        if (!peer) {
            return read_error(Kind::InvalidValue, "invalid peer id \"" + *s + "\"");
        }
        out.push_back(*peer);
    }
    return std::optional<std::vector<PeerID>>(std::move(out));
}

ReadResult<std::optional<std::string>> read_msg(const BufferedValue* v) {
    if (v == nullptr || v->is_null()) {
        return std::optional<std::string>();
    }
    KIVO_JSON_TRY(s, read_string(*v));
    return std::optional<std::string>(std::move(*s));
}

template <class T, class Reader>
ReadResult<std::vector<T>> read_list(const BufferedValue& v, Reader read_one) {
    const auto* arr = v.as_array();
    if (arr == nullptr) {
        return invalid_type(v, "a sequence");
    }
    std::vector<T> out;
    out.reserve(arr->size());
    for (const auto& e : *arr) {
        KIVO_JSON_TRY(item, read_one(e));
        out.push_back(std::move(*item));
    }
    return out;
}

} // namespace

uint64_t JsonChange::op_len() const {
    if (ops.empty()) {
        return 0;
    }
    const JsonOp& last = ops.back();
    const auto diff =
        static_cast<int32_t>(static_cast<uint32_t>(last.counter) - static_cast<uint32_t>(id.counter));
    return static_cast<uint64_t>(static_cast<int64_t>(diff)) + json::op_len(last.content);
}

ReadResult<JsonChange> read_json_change(const BufferedValue& value) {
    static constexpr FieldSpec kFields[] = {{"id"},      {"timestamp"}, {"deps"},
                                            {"lamport"}, {"msg", true}, {"ops"}};
    KIVO_JSON_TRY(slots, record_fields(value, kFields, "struct JsonChange"));
    KIVO_JSON_TRY(id, read_id(*(*slots)[0]));
    KIVO_JSON_TRY(timestamp, read_i64(*(*slots)[1]));
    KIVO_JSON_TRY(deps, read_deps(*(*slots)[2]));
    KIVO_JSON_TRY(lamport, read_u32(*(*slots)[3]));
    KIVO_JSON_TRY(msg, read_msg((*slots)[4]));
    KIVO_JSON_TRY(ops, read_list<JsonOp>(*(*slots)[5], read_json_op));
    return JsonChange{*id, *timestamp, std::move(*deps), *lamport, std::move(*msg), std::move(*ops)};
}

ReadResult<JsonSchema> read_json_schema(const BufferedValue& value) {
    static constexpr FieldSpec kFields[] = {{"schema_version"}, {"start_version"}, {"peers"}, {"changes"}};
    KIVO_JSON_TRY(slots, record_fields(value, kFields, "struct JsonSchema"));
    KIVO_JSON_TRY(version, read_u8(*(*slots)[0]));
    KIVO_JSON_TRY(start, read_start_version(*(*slots)[1]));
    KIVO_JSON_TRY(peers, read_peers(*(*slots)[2]));
    KIVO_JSON_TRY(changes, read_list<JsonChange>(*(*slots)[3], read_json_change));
    return JsonSchema{*version, std::move(*start), std::move(*peers), std::move(*changes)};
}

ReadResult<JsonSchema> JsonSchema::try_from(std::string_view text) {
    KIVO_JSON_TRY(parsed, parse_buffered(text));
    KIVO_JSON_TRY(schema, read_json_schema(parsed->root));
    if (auto trailing = check_trailing(text, parsed->end); !trailing) {
        return std::unexpected(std::move(trailing).error());
    }
    return std::move(*schema);
}

ReadResult<JsonSchema> JsonSchema::try_from(const char* text) {
    return try_from(text == nullptr ? std::string_view() : std::string_view(text));
}

ReadResult<JsonSchema> JsonSchema::try_from(const std::string& text) {
    return try_from(std::string_view(text));
}

ReadResult<JsonSchema> JsonSchema::try_from(std::string&& text) {
    const std::string owned = std::move(text);
    return try_from(std::string_view(owned));
}

KivoError to_kivo_error(const ReadError&) {
    return KivoError(KivoError::InvalidJsonSchema{});
}

} // namespace kivo::json
