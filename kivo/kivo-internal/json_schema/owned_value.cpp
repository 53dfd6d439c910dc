#include "kivo-internal/json_schema/owned_value.h"

#include <array>

namespace kivo::json {

namespace {

using Kind = ReadError::Kind;

constexpr std::array<std::string_view, 17> kValueTags = {
    "null",       "true",          "false",         "i64",        "f64",       "str",
    "binary",     "container_idx", "delete_once",   "delete_seq", "delta_int", "kivo_value",
    "mark_start", "tree_move",     "raw_tree_move", "list_move",  "list_set"};
constexpr std::array<std::string_view, 1> kFutureValueTags = {"Unknown"};
constexpr std::array<std::string_view, 2> kFutureOpTags = {"counter", "unknown"};

bool is_unit_kind(size_t index) {
    return index <= 2 || index == 8 || index == 9;
}

// A tag given as a buffered value: a name, or a variant index below the
// number of variants.
ReadResult<size_t> read_variant_id(const BufferedValue& v, std::span<const std::string_view> variants) {
    if (const auto* s = v.as_string()) {
        return identify_variant(*s, variants);
    }
    if (const auto* u = v.as_u64()) {
        if (*u < variants.size()) {
            return static_cast<size_t>(*u);
        }
        return read_error(Kind::InvalidValue, "invalid value: " + v.describe() +
                                                  ", expected variant index 0 <= i < " +
                                                  std::to_string(variants.size()));
    }
    return invalid_type(v, "variant identifier");
}

// The "value_type" entry: a name, or an object of one entry whose key is the
// name and whose value is null.
ReadResult<size_t> read_enum_tag(const BufferedValue& v, std::span<const std::string_view> variants) {
    if (const auto* s = v.as_string()) {
        return identify_variant(*s, variants);
    }
    if (const auto* obj = v.as_object()) {
        if (obj->size() != 1) {
            return read_error(Kind::InvalidValue, "invalid value: map, expected map with a single key");
        }
        auto index = identify_variant(obj->front().key, variants);
        if (!index) {
            return index;
        }
        if (!obj->front().value.is_null()) {
            return invalid_type(obj->front().value, "unit variant");
        }
        return index;
    }
    return invalid_type(v, "string or map");
}

ReadResult<FieldSource> record_source(const BufferedValue& v, bool allow_array, std::string_view record) {
    if (const auto* obj = v.as_object()) {
        return FieldSource::of_object(*obj);
    }
    if (allow_array) {
        if (const auto* arr = v.as_array()) {
            return FieldSource::of_array(*arr);
        }
    }
    return invalid_type(v, "struct " + std::string(record));
}

ReadResult<encoding::MarkStart> read_mark_start(const BufferedValue& v) {
    static constexpr FieldSpec kFields[] = {{"len"}, {"key"}, {"value"}, {"info"}};
    KIVO_JSON_TRY(source, record_source(v, true, "MarkStart"));
    KIVO_JSON_TRY(slots, collect_fields(*source, kFields, "MarkStart"));
    KIVO_JSON_TRY(len, read_u32(*(*slots)[0]));
    KIVO_JSON_TRY(key, read_string(*(*slots)[1]));
    KIVO_JSON_TRY(value, read_kivo_value(*(*slots)[2]));
    KIVO_JSON_TRY(info, read_u8(*(*slots)[3]));
    return encoding::MarkStart{*len, InternalString(*key), std::move(*value), *info};
}

ReadResult<EncodedTreeMove> read_tree_move(const BufferedValue& v) {
    static constexpr FieldSpec kFields[] = {{"target_idx"}, {"is_parent_null"}, {"parent_idx"}, {"position"}};
    KIVO_JSON_TRY(source, record_source(v, true, "EncodedTreeMove"));
    KIVO_JSON_TRY(slots, collect_fields(*source, kFields, "EncodedTreeMove"));
    KIVO_JSON_TRY(target, read_u64(*(*slots)[0]));
    KIVO_JSON_TRY(is_null, read_bool(*(*slots)[1]));
    KIVO_JSON_TRY(parent, read_u64(*(*slots)[2]));
    KIVO_JSON_TRY(position, read_u64(*(*slots)[3]));
    return EncodedTreeMove{*target, *is_null, *parent, *position};
}

ReadResult<RawTreeMove> read_raw_tree_move(const BufferedValue& v) {
    static constexpr FieldSpec kFields[] = {{"subject_peer_idx"}, {"subject_cnt"}, {"is_parent_null"},
                                            {"parent_peer_idx"},  {"parent_cnt"},  {"position_idx"}};
    KIVO_JSON_TRY(source, record_source(v, true, "RawTreeMove"));
    KIVO_JSON_TRY(slots, collect_fields(*source, kFields, "RawTreeMove"));
    KIVO_JSON_TRY(subject_peer, read_u64(*(*slots)[0]));
    KIVO_JSON_TRY(subject_cnt, read_i32(*(*slots)[1]));
    KIVO_JSON_TRY(is_null, read_bool(*(*slots)[2]));
    KIVO_JSON_TRY(parent_peer, read_u64(*(*slots)[3]));
    KIVO_JSON_TRY(parent_cnt, read_i32(*(*slots)[4]));
    KIVO_JSON_TRY(position, read_u64(*(*slots)[5]));
    return RawTreeMove{*subject_peer, *subject_cnt, *is_null, *parent_peer, *parent_cnt, *position};
}

ReadResult<encoding::ListMove> read_list_move(const BufferedValue& v) {
    static constexpr FieldSpec kFields[] = {{"from"}, {"from_idx"}, {"lamport"}};
    KIVO_JSON_TRY(source, record_source(v, false, "ListMove"));
    KIVO_JSON_TRY(slots, collect_fields(*source, kFields, "ListMove"));
    KIVO_JSON_TRY(from, read_u64(*(*slots)[0]));
    KIVO_JSON_TRY(from_idx, read_u64(*(*slots)[1]));
    KIVO_JSON_TRY(lamport, read_u64(*(*slots)[2]));
    return encoding::ListMove{*from, *from_idx, *lamport};
}

ReadResult<encoding::ListSet> read_list_set(const BufferedValue& v) {
    static constexpr FieldSpec kFields[] = {{"peer_idx"}, {"lamport"}, {"value"}};
    KIVO_JSON_TRY(source, record_source(v, false, "ListSet"));
    KIVO_JSON_TRY(slots, collect_fields(*source, kFields, "ListSet"));
    KIVO_JSON_TRY(peer_idx, read_u64(*(*slots)[0]));
    KIVO_JSON_TRY(lamport, read_u32(*(*slots)[1]));
    KIVO_JSON_TRY(value, read_kivo_value(*(*slots)[2]));
    return encoding::ListSet{*peer_idx, *lamport, std::move(*value)};
}

// The content of tagged kind `index`; `content` is null when absent.
ReadResult<OwnedValue> read_value_content(size_t index, const BufferedValue* content) {
    if (is_unit_kind(index)) {
        if (content != nullptr && !content->is_null()) {
            return invalid_type(*content, "unit variant");
        }
        switch (index) {
        case 0:
            return OwnedValue(encoding::NullValue{});
        case 1:
            return OwnedValue(encoding::TrueValue{});
        case 2:
            return OwnedValue(encoding::FalseValue{});
        case 8:
            return OwnedValue(encoding::DeleteOnceValue{});
        default:
            return OwnedValue(encoding::DeleteSeqValue{});
        }
    }
    if (content == nullptr) {
        return read_error(Kind::MissingField, "missing field `value`");
    }
    const BufferedValue& c = *content;
    switch (index) {
    case 3: {
        KIVO_JSON_TRY(v, read_i64(c));
        return OwnedValue(encoding::I64Value{*v});
    }
    case 4: {
        KIVO_JSON_TRY(v, read_f64(c));
        return OwnedValue(encoding::F64Value{*v});
    }
    case 5: {
        KIVO_JSON_TRY(v, read_string(c));
        return OwnedValue(OwnedStrValue{KivoStringValue(std::move(*v))});
    }
    case 6: {
        KIVO_JSON_TRY(v, read_byte_list(c));
        return OwnedValue(OwnedBinaryValue{KivoBinaryValue(std::move(*v))});
    }
    case 7: {
        KIVO_JSON_TRY(v, read_u64(c));
        return OwnedValue(encoding::ContainerIdxValue{*v});
    }
    case 10: {
        KIVO_JSON_TRY(v, read_i32(c));
        return OwnedValue(encoding::DeltaIntValue{*v});
    }
    case 11: {
        KIVO_JSON_TRY(v, read_kivo_value(c));
        return OwnedValue(encoding::NestedValue{std::move(*v)});
    }
    case 12: {
        KIVO_JSON_TRY(v, read_mark_start(c));
        return OwnedValue(std::move(*v));
    }
    case 13: {
        KIVO_JSON_TRY(v, read_tree_move(c));
        return OwnedValue(encoding::TreeMoveValue{*v});
    }
    case 14: {
        KIVO_JSON_TRY(v, read_raw_tree_move(c));
        return OwnedValue(encoding::RawTreeMoveValue{*v});
    }
    case 15: {
        KIVO_JSON_TRY(v, read_list_move(c));
        return OwnedValue(*v);
    }
    default: {
        KIVO_JSON_TRY(v, read_list_set(c));
        return OwnedValue(std::move(*v));
    }
    }
}

ReadResult<OwnedValue> read_future_value_content(size_t, const BufferedValue* content) {
    if (content == nullptr) {
        return read_error(Kind::MissingField, "missing field `value`");
    }
    static constexpr FieldSpec kFields[] = {{"kind"}, {"data"}};
    KIVO_JSON_TRY(source, record_source(*content, false, "Unknown"));
    KIVO_JSON_TRY(slots, collect_fields(*source, kFields, "Unknown"));
    KIVO_JSON_TRY(kind, read_u8(*(*slots)[0]));
    KIVO_JSON_TRY(data, read_byte_list(*(*slots)[1]));
    return OwnedValue(OwnedFutureValue{*kind, KivoBinaryValue(std::move(*data))});
}

using ContentReader = ReadResult<OwnedValue> (*)(size_t, const BufferedValue*);

// Tag "value_type" and content "value" among the members, other keys
// skipped wherever they stand.
ReadResult<OwnedValue> read_adjacent_members(std::span<const BufferedMember* const> members,
                                             std::span<const std::string_view> variants,
                                             ContentReader content_of) {
    enum class Role { Tag, Content };
    auto role_of = [](const BufferedMember* m) -> std::optional<Role> {
        if (m->key == "value_type") {
            return Role::Tag;
        }
        if (m->key == "value") {
            return Role::Content;
        }
        return std::nullopt;
    };
    size_t i = 0;
    auto next_relevant = [&]() -> const BufferedMember* {
        for (; i < members.size(); ++i) {
            if (role_of(members[i])) {
                return members[i++];
            }
        }
        return nullptr;
    };
    const BufferedMember* first = next_relevant();
    if (first == nullptr) {
        return read_error(Kind::MissingField, "missing field `value_type`");
    }
    ReadResult<OwnedValue> result;
    if (*role_of(first) == Role::Tag) {
        KIVO_JSON_TRY(index, read_enum_tag(first->value, variants));
        const BufferedMember* second = next_relevant();
        if (second == nullptr) {
            return content_of(*index, nullptr);
        }
        if (*role_of(second) == Role::Tag) {
            return read_error(Kind::DuplicateField, "duplicate field `value_type`");
        }
        result = content_of(*index, &second->value);
    } else {
        const BufferedMember* second = next_relevant();
        if (second == nullptr) {
            return read_error(Kind::MissingField, "missing field `value_type`");
        }
        if (*role_of(second) == Role::Content) {
            return read_error(Kind::DuplicateField, "duplicate field `value`");
        }
        KIVO_JSON_TRY(index, read_enum_tag(second->value, variants));
        result = content_of(*index, &first->value);
    }
    if (!result) {
        return result;
    }
    if (const BufferedMember* extra = next_relevant()) {
        return read_error(Kind::DuplicateField, "duplicate field `" + extra->key + "`");
    }
    return result;
}

ReadResult<OwnedValue> read_adjacent(const BufferedValue& value, std::span<const std::string_view> variants,
                                     ContentReader content_of) {
    if (const auto* obj = value.as_object()) {
        std::vector<const BufferedMember*> members;
        members.reserve(obj->size());
        for (const auto& m : *obj) {
            members.push_back(&m);
        }
        return read_adjacent_members(members, variants, content_of);
    }
    if (const auto* arr = value.as_array()) {
        if (arr->size() != 2) {
            return read_error(Kind::InvalidLength, "invalid length " + std::to_string(arr->size()) +
                                                       ", expected tuple of 2 elements");
        }
        KIVO_JSON_TRY(index, read_variant_id((*arr)[0], variants));
        return content_of(*index, &(*arr)[1]);
    }
    return invalid_type(value, "adjacently tagged enum");
}

std::unexpected<ReadError> no_variant_matched() {
    return read_error(Kind::InvalidValue, "data did not match any variant of untagged enum OwnedValue");
}

} // namespace

std::string_view OwnedValue::tag() const {
    const size_t i = v_.index();
    return i < kValueTags.size() ? kValueTags[i] : kFutureValueTags[0];
}

std::ostream& operator<<(std::ostream& os, const OwnedValue& v) {
    os << "OwnedValue(" << v.tag();
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, encoding::I64Value> || std::is_same_v<T, encoding::F64Value> ||
                          std::is_same_v<T, encoding::ContainerIdxValue> ||
                          std::is_same_v<T, encoding::DeltaIntValue>) {
                os << " " << x.value;
            } else if constexpr (std::is_same_v<T, OwnedStrValue>) {
                os << " \"" << x.value.as_str() << "\"";
            } else if constexpr (std::is_same_v<T, encoding::NestedValue>) {
                os << " " << x.value;
            } else if constexpr (std::is_same_v<T, OwnedFutureValue>) {
                os << " kind " << static_cast<int>(x.kind) << ", " << x.data.size() << " bytes";
            }
        },
        v.variant());
    return os << ")";
}

ReadResult<OwnedValue> read_owned_value(const BufferedValue& value) {
    if (auto tagged = read_adjacent(value, kValueTags, read_value_content)) {
        return tagged;
    }
    if (auto future = read_adjacent(value, kFutureValueTags, read_future_value_content)) {
        return future;
    }
    return no_variant_matched();
}

ReadResult<OwnedValue> read_owned_value_members(std::span<const BufferedMember* const> members) {
    if (auto tagged = read_adjacent_members(members, kValueTags, read_value_content)) {
        return tagged;
    }
    if (auto future = read_adjacent_members(members, kFutureValueTags, read_future_value_content)) {
        return future;
    }
    return no_variant_matched();
}

ReadResult<FutureOpWrapper> read_future_op_wrapper(const BufferedValue& value) {
    if (auto depth = check_depth(value); !depth) {
        return std::unexpected(depth.error());
    }
    const auto* obj = value.as_object();
    if (obj == nullptr) {
        return invalid_type(value, "struct FutureOpWrapper");
    }
    std::optional<int32_t> prop;
    std::vector<const BufferedMember*> kept;
    for (const auto& m : *obj) {
        if (m.key == "prop") {
            if (prop) {
                return read_error(Kind::DuplicateField, "duplicate field `prop`");
            }
            KIVO_JSON_TRY(p, read_i32(m.value));
            prop = *p;
        } else {
            kept.push_back(&m);
        }
    }
    if (!prop) {
        return read_error(Kind::MissingField, "missing field `prop`");
    }
    const BufferedMember* tag = nullptr;
    std::vector<const BufferedMember*> rest;
    for (const BufferedMember* m : kept) {
        if (m->key == "type") {
            if (tag != nullptr) {
                return read_error(Kind::DuplicateField, "duplicate field `type`");
            }
            tag = m;
        } else {
            rest.push_back(m);
        }
    }
    if (tag == nullptr) {
        return read_error(Kind::MissingField, "missing field `type`");
    }
    KIVO_JSON_TRY(index, read_variant_id(tag->value, kFutureOpTags));
    KIVO_JSON_TRY(owned, read_owned_value_members(rest));
    FutureOp op{*index == 0 ? FutureOp::Kind::Counter : FutureOp::Kind::Unknown, std::move(*owned)};
    return FutureOpWrapper{std::move(op), *prop};
}

ReadResult<FutureOpWrapper> read_counter_content(const BufferedValue& value) {
    if (auto depth = check_depth(value); !depth) {
        return std::unexpected(depth.error());
    }
    KIVO_JSON_TRY(owned, read_owned_value(value));
    return FutureOpWrapper{FutureOp{FutureOp::Kind::Counter, std::move(*owned)}, 0};
}

} // namespace kivo::json
