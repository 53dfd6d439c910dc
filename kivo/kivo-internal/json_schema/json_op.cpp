#include "kivo-internal/json_schema/json_op.h"

#include <array>

namespace kivo::json {

namespace {

using Kind = ReadError::Kind;

// A content whose variant is named by a "type" member anywhere in the
// object, or by the first element of the array form.
struct Tagged {
    size_t variant = 0;
    FieldSource rest;
};

ReadResult<Tagged> read_internally_tagged(const BufferedValue& value, std::string_view record,
                                          std::span<const std::string_view> variants) {
    if (auto depth = check_depth(value); !depth) {
        return std::unexpected(depth.error());
    }
    if (const auto* obj = value.as_object()) {
        Tagged out;
        std::optional<size_t> variant;
        for (const auto& m : *obj) {
            if (m.key != "type") {
                out.rest.members.push_back(&m);
                continue;
            }
            if (variant) {
                return read_error(Kind::DuplicateField, "duplicate field `type`");
            }
            const auto* tag = m.value.as_string();
            if (tag == nullptr) {
                return invalid_type(m.value, "variant identifier");
            }
            KIVO_JSON_TRY(index, identify_variant(*tag, variants));
            variant = *index;
        }
        if (!variant) {
            return read_error(Kind::MissingField, "missing field `type`");
        }
        out.variant = *variant;
        return out;
    }
    if (const auto* arr = value.as_array()) {
        if (arr->empty()) {
            return read_error(Kind::MissingField, "missing field `type`");
        }
        const auto* tag = arr->front().as_string();
        if (tag == nullptr) {
            return invalid_type(arr->front(), "variant identifier");
        }
        KIVO_JSON_TRY(index, identify_variant(*tag, variants));
        return Tagged{*index, FieldSource::of_array(std::span(*arr).subspan(1))};
    }
    return invalid_type(value, "internally tagged enum " + std::string(record));
}

ReadResult<ID> read_id_text(const BufferedValue& v) {
    KIVO_JSON_TRY(text, read_string(v));
    auto id = ID::try_from(*text);
    if (!id) {
        return read_error(Kind::InvalidValue, "invalid ID text \"" + *text + "\"");
    }
    return *id;
}

ReadResult<IdLp> read_idlp_text(const BufferedValue& v) {
    KIVO_JSON_TRY(text, read_string(v));
    auto id = IdLp::try_from(*text);
    if (!id) {
        return read_error(Kind::InvalidValue, "invalid IdLp text \"" + *text + "\"");
    }
    return *id;
}

ReadResult<TreeID> read_tree_id_text(const BufferedValue& v) {
    KIVO_JSON_TRY(text, read_string(v));
    auto id = TreeID::try_from(*text);
    if (!id) {
        return read_error(Kind::InvalidValue, "invalid TreeID text \"" + *text + "\"");
    }
    return *id;
}

ReadResult<std::optional<TreeID>> read_tree_id_optional(const BufferedValue& v) {
    if (v.is_null()) {
        return std::optional<TreeID>();
    }
    KIVO_JSON_TRY(id, read_tree_id_text(v));
    return std::optional<TreeID>(*id);
}

// Absent: the default key.
ReadResult<FractionalIndex> read_fractional_index(const BufferedValue* v) {
    if (v == nullptr) {
        return FractionalIndex();
    }
    KIVO_JSON_TRY(text, read_string(*v));
    auto key = FractionalIndex::from_hex_string(*text);
    if (!key) {
        return read_error(Kind::InvalidValue, "invalid fractional index \"" + *text + "\"");
    }
    return std::move(*key);
}

ReadResult<std::vector<KivoValue>> read_value_list(const BufferedValue& v) {
    const auto* arr = v.as_array();
    if (arr == nullptr) {
        return invalid_type(v, "a sequence");
    }
    std::vector<KivoValue> out;
    out.reserve(arr->size());
    for (const auto& e : *arr) {
        KIVO_JSON_TRY(item, read_kivo_value(e));
        out.push_back(std::move(*item));
    }
    return out;
}

ReadResult<ListOp::Insert> read_list_insert(const FieldSource& rest) {
    static constexpr FieldSpec kFields[] = {{"pos"}, {"value"}};
    KIVO_JSON_TRY(slots, collect_fields(rest, kFields, "struct variant insert"));
    KIVO_JSON_TRY(pos, read_u32(*(*slots)[0]));
    KIVO_JSON_TRY(values, read_value_list(*(*slots)[1]));
    return ListOp::Insert{*pos, std::move(*values)};
}

ReadResult<ListOp::Delete> read_delete(const FieldSource& rest) {
    static constexpr FieldSpec kFields[] = {{"pos"}, {"len"}, {"start_id"}};
    KIVO_JSON_TRY(slots, collect_fields(rest, kFields, "struct variant delete"));
    KIVO_JSON_TRY(pos, read_i32(*(*slots)[0]));
    KIVO_JSON_TRY(len, read_i32(*(*slots)[1]));
    KIVO_JSON_TRY(start_id, read_id_text(*(*slots)[2]));
    return ListOp::Delete{*pos, *len, *start_id};
}

ReadResult<TreeOp::Create> read_tree_placement(const FieldSource& rest, std::string_view record) {
    static constexpr FieldSpec kFields[] = {{"target"}, {"parent"}, {"fractional_index", true}};
    KIVO_JSON_TRY(slots, collect_fields(rest, kFields, record));
    KIVO_JSON_TRY(target, read_tree_id_text(*(*slots)[0]));
    KIVO_JSON_TRY(parent, read_tree_id_optional(*(*slots)[1]));
    KIVO_JSON_TRY(index, read_fractional_index((*slots)[2]));
    return TreeOp::Create{*target, *parent, std::move(*index)};
}

uint64_t delete_len(int32_t len) {
    return len < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(len)) : static_cast<uint64_t>(len);
}

struct ContentLen {
    uint64_t operator()(const ListOp& op) const {
        if (const auto* ins = std::get_if<ListOp::Insert>(&op.op)) {
            return ins->value.size();
        }
        return delete_len(std::get<ListOp::Delete>(op.op).len);
    }
    uint64_t operator()(const MovableListOp& op) const {
        if (const auto* ins = std::get_if<MovableListOp::Insert>(&op.op)) {
            return ins->value.size();
        }
        if (const auto* del = std::get_if<MovableListOp::Delete>(&op.op)) {
            return delete_len(del->len);
        }
        return 1;
    }
    uint64_t operator()(const MapOp&) const { return 1; }
    uint64_t operator()(const TextOp& op) const {
        if (const auto* ins = std::get_if<TextOp::Insert>(&op.op)) {
            uint64_t scalars = 0;
            for (char c : ins->text) {
                if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                    ++scalars;
                }
            }
            return scalars;
        }
        if (const auto* del = std::get_if<TextOp::Delete>(&op.op)) {
            return delete_len(del->len);
        }
        return 1;
    }
    uint64_t operator()(const TreeOp&) const { return 1; }
    uint64_t operator()(const FutureOpWrapper&) const { return 1; }
};

} // namespace

uint64_t op_len(const JsonOpContent& content) {
    return std::visit(ContentLen{}, content);
}

ReadResult<ListOp> read_list_op(const BufferedValue& value) {
    static constexpr std::array<std::string_view, 2> kVariants = {"insert", "delete"};
    KIVO_JSON_TRY(tagged, read_internally_tagged(value, "ListOp", kVariants));
    if (tagged->variant == 0) {
        KIVO_JSON_TRY(ins, read_list_insert(tagged->rest));
        return ListOp{std::move(*ins)};
    }
    KIVO_JSON_TRY(del, read_delete(tagged->rest));
    return ListOp{*del};
}

ReadResult<MovableListOp> read_movable_list_op(const BufferedValue& value) {
    static constexpr std::array<std::string_view, 4> kVariants = {"insert", "delete", "move", "set"};
    KIVO_JSON_TRY(tagged, read_internally_tagged(value, "MovableListOp", kVariants));
    switch (tagged->variant) {
    case 0: {
        KIVO_JSON_TRY(ins, read_list_insert(tagged->rest));
        return MovableListOp{std::move(*ins)};
    }
    case 1: {
        KIVO_JSON_TRY(del, read_delete(tagged->rest));
        return MovableListOp{*del};
    }
    case 2: {
        static constexpr FieldSpec kFields[] = {{"from"}, {"to"}, {"elem_id"}};
        KIVO_JSON_TRY(slots, collect_fields(tagged->rest, kFields, "struct variant move"));
        KIVO_JSON_TRY(from, read_u32(*(*slots)[0]));
        KIVO_JSON_TRY(to, read_u32(*(*slots)[1]));
        KIVO_JSON_TRY(elem, read_idlp_text(*(*slots)[2]));
        return MovableListOp{MovableListOp::Move{*from, *to, *elem}};
    }
    default: {
        static constexpr FieldSpec kFields[] = {{"elem_id"}, {"value"}};
        KIVO_JSON_TRY(slots, collect_fields(tagged->rest, kFields, "struct variant set"));
        KIVO_JSON_TRY(elem, read_idlp_text(*(*slots)[0]));
        KIVO_JSON_TRY(v, read_kivo_value(*(*slots)[1]));
        return MovableListOp{MovableListOp::Set{*elem, std::move(*v)}};
    }
    }
}

ReadResult<MapOp> read_map_op(const BufferedValue& value) {
    static constexpr std::array<std::string_view, 2> kVariants = {"insert", "delete"};
    KIVO_JSON_TRY(tagged, read_internally_tagged(value, "MapOp", kVariants));
    if (tagged->variant == 0) {
        static constexpr FieldSpec kFields[] = {{"key"}, {"value"}};
        KIVO_JSON_TRY(slots, collect_fields(tagged->rest, kFields, "struct variant insert"));
        KIVO_JSON_TRY(key, read_string(*(*slots)[0]));
        KIVO_JSON_TRY(v, read_kivo_value(*(*slots)[1]));
        return MapOp{MapOp::Insert{std::move(*key), std::move(*v)}};
    }
    static constexpr FieldSpec kFields[] = {{"key"}};
    KIVO_JSON_TRY(slots, collect_fields(tagged->rest, kFields, "struct variant delete"));
    KIVO_JSON_TRY(key, read_string(*(*slots)[0]));
    return MapOp{MapOp::Delete{std::move(*key)}};
}

ReadResult<TextOp> read_text_op(const BufferedValue& value) {
    static constexpr std::array<std::string_view, 4> kVariants = {"insert", "delete", "mark", "mark_end"};
    KIVO_JSON_TRY(tagged, read_internally_tagged(value, "TextOp", kVariants));
    switch (tagged->variant) {
    case 0: {
        static constexpr FieldSpec kFields[] = {{"pos"}, {"text"}};
        KIVO_JSON_TRY(slots, collect_fields(tagged->rest, kFields, "struct variant insert"));
        KIVO_JSON_TRY(pos, read_u32(*(*slots)[0]));
        KIVO_JSON_TRY(text, read_string(*(*slots)[1]));
        return TextOp{TextOp::Insert{*pos, std::move(*text)}};
    }
    case 1: {
        KIVO_JSON_TRY(del, read_delete(tagged->rest));
        return TextOp{*del};
    }
    case 2: {
        static constexpr FieldSpec kFields[] = {{"start"}, {"end"}, {"style_key"}, {"style_value"}, {"info"}};
        KIVO_JSON_TRY(slots, collect_fields(tagged->rest, kFields, "struct variant mark"));
        KIVO_JSON_TRY(start, read_u32(*(*slots)[0]));
        KIVO_JSON_TRY(end, read_u32(*(*slots)[1]));
        KIVO_JSON_TRY(key, read_string(*(*slots)[2]));
        KIVO_JSON_TRY(style, read_kivo_value(*(*slots)[3]));
        KIVO_JSON_TRY(info, read_u8(*(*slots)[4]));
        return TextOp{TextOp::Mark{*start, *end, std::move(*key), std::move(*style), *info}};
    }
    default:
        // No fields: every member of the object form is ignored, but the
        // array form must hold the tag alone.
        if (tagged->rest.is_array && !tagged->rest.elements.empty()) {
            return read_error(Kind::InvalidLength, "invalid length " +
                                                       std::to_string(tagged->rest.elements.size() + 1) +
                                                       ", expected unit variant mark_end");
        }
        return TextOp{TextOp::MarkEnd{}};
    }
}

ReadResult<TreeOp> read_tree_op(const BufferedValue& value) {
    static constexpr std::array<std::string_view, 3> kVariants = {"create", "move", "delete"};
    KIVO_JSON_TRY(tagged, read_internally_tagged(value, "TreeOp", kVariants));
    switch (tagged->variant) {
    case 0: {
        KIVO_JSON_TRY(create, read_tree_placement(tagged->rest, "struct variant create"));
        return TreeOp{std::move(*create)};
    }
    case 1: {
        KIVO_JSON_TRY(move, read_tree_placement(tagged->rest, "struct variant move"));
        return TreeOp{TreeOp::Move{move->target, move->parent, std::move(move->fractional_index)}};
    }
    default: {
        static constexpr FieldSpec kFields[] = {{"target"}};
        KIVO_JSON_TRY(slots, collect_fields(tagged->rest, kFields, "struct variant delete"));
        KIVO_JSON_TRY(target, read_tree_id_text(*(*slots)[0]));
        return TreeOp{TreeOp::Delete{*target}};
    }
    }
}

namespace {

ReadResult<JsonOpContent> read_content(const ContainerType& type, bool future, const BufferedValue& value) {
    auto wrap = [](auto result) -> ReadResult<JsonOpContent> {
        if (!result) {
            return std::unexpected(std::move(result).error());
        }
        return JsonOpContent(std::move(*result));
    };
    if (future || type.is_unknown()) {
        return wrap(read_future_op_wrapper(value));
    }
    switch (type.kind()) {
    case ContainerType::Kind::Text:
        return wrap(read_text_op(value));
    case ContainerType::Kind::Map:
        return wrap(read_map_op(value));
    case ContainerType::Kind::List:
        return wrap(read_list_op(value));
    case ContainerType::Kind::MovableList:
        return wrap(read_movable_list_op(value));
    case ContainerType::Kind::Tree:
        return wrap(read_tree_op(value));
    case ContainerType::Kind::Counter:
        return wrap(read_counter_content(value));
    case ContainerType::Kind::Unknown:
        break;
    }
    return wrap(read_future_op_wrapper(value));
}

} // namespace

ReadResult<JsonOp> read_json_op(const BufferedValue& value) {
    const auto* obj = value.as_object();
    if (obj == nullptr) {
        return invalid_type(value, "struct JsonOp");
    }
    // Members by name in any order: the content's kind follows from the
    // container's type, so the container is read first wherever it stands.
    if (obj->size() > 3) {
        return read_error(Kind::InvalidLength, "trailing comma: struct JsonOp has exactly 3 members");
    }
    static constexpr FieldSpec kFields[] = {{"container"}, {"content"}, {"counter"}};
    KIVO_JSON_TRY(slots, collect_fields(FieldSource::of_object(*obj), kFields, "struct JsonOp"));
    const BufferedValue& container_value = *(*slots)[0];
    const auto* text = container_value.as_string();
    if (text == nullptr) {
        return invalid_type(container_value, "a container id string");
    }
    const bool future = !text->empty() && text->back() == ')';
    auto container = ContainerID::try_from(*text);
    if (!container) {
        return read_error(Kind::InvalidValue, "invalid container id \"" + *text + "\"");
    }
    KIVO_JSON_TRY(content, read_content(container->container_type(), future, *(*slots)[1]));
    KIVO_JSON_TRY(counter, read_i32(*(*slots)[2]));
    return JsonOp{std::move(*container), std::move(*content), *counter};
}

} // namespace kivo::json
