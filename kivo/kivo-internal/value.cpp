#include "kivo-internal/value.h"

#include "kivo-internal/value_json.h"

#include <nlohmann/json.hpp>

namespace kivo {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxJsonDepth = 128;

// Refuses input nested deeper than the limit before the parser sees it.
bool nesting_within_limit(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::expected<Json, std::string> parse_json(std::string_view text) {
    if (!nesting_within_limit(text)) {
        return std::unexpected(std::string("JSON nested too deeply"));
    }
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return std::unexpected(std::string("Invalid JSON text"));
    }
    return parsed;
}

std::string invalid_item(const Json& j) {
    return "Invalid delta item: " + j.dump();
}

std::expected<std::size_t, std::string> read_length(const Json& obj, const char* key) {
    const Json& v = obj.at(key);
    if (v.is_number_unsigned()) {
        return static_cast<std::size_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
        return static_cast<std::size_t>(v.get<std::int64_t>());
    }
    return std::unexpected("Invalid delta item: \"" + std::string(key) +
                           "\" must be a non-negative integer, got " + v.dump());
}

std::expected<TextMeta, std::string> read_attributes(const Json& obj) {
    auto it = obj.find("attributes");
    if (it == obj.end()) {
        return TextMeta{};
    }
    return TextMeta::from_json(it->dump());
}

// One operation of a text delta.
struct ParsedOp {
    enum class Kind { Retain, Insert, Delete } kind;
    std::size_t len = 0;
    std::string text;
    TextMeta attributes;
};

std::expected<ParsedOp, std::string> read_op(const Json& j) {
    if (!j.is_object()) {
        return std::unexpected(invalid_item(j));
    }
    ParsedOp op;
    if (j.contains("retain")) {
        auto n = read_length(j, "retain");
        if (!n) {
            return std::unexpected(n.error());
        }
        op.kind = ParsedOp::Kind::Retain;
        op.len = *n;
    } else if (j.contains("insert")) {
        const Json& v = j.at("insert");
        if (!v.is_string()) {
            return std::unexpected("Invalid delta item: \"insert\" must be a string, got " + v.dump());
        }
        op.kind = ParsedOp::Kind::Insert;
        op.text = v.get<std::string>();
    } else if (j.contains("delete")) {
        auto n = read_length(j, "delete");
        if (!n) {
            return std::unexpected(n.error());
        }
        op.kind = ParsedOp::Kind::Delete;
        op.len = *n;
        return op;
    } else {
        return std::unexpected(invalid_item(j));
    }
    auto attrs = read_attributes(j);
    if (!attrs) {
        return std::unexpected("Invalid delta item attributes: " + attrs.error());
    }
    op.attributes = std::move(*attrs);
    return op;
}

TextJsonItem to_item(ParsedOp op) {
    switch (op.kind) {
    case ParsedOp::Kind::Retain:
        return TextJsonItem::retain(op.len, std::move(op.attributes));
    case ParsedOp::Kind::Insert:
        return TextJsonItem::insert(StringSlice::from(op.text), std::move(op.attributes));
    case ParsedOp::Kind::Delete:
        break;
    }
    return TextJsonItem::del(op.len);
}

Json op_object(const char* key, Json value, const TextMeta* attrs) {
    Json out = Json::object();
    out[key] = std::move(value);
    if (attrs != nullptr && !attrs->empty()) {
        out["attributes"] = attrs->to_json_value();
    }
    return out;
}

} // namespace

Json delta_item_to_json_value(const TextJsonItem& item) {
    if (item.is_retain()) {
        return op_object("retain", item.as_retain().retain, &item.as_retain().attributes);
    }
    if (item.is_insert()) {
        return op_object("insert", std::string(item.as_insert().insert.as_str()),
                         &item.as_insert().attributes);
    }
    return op_object("delete", item.as_delete().delete_, nullptr);
}

std::expected<TextJsonItem, std::string> delta_item_from_json(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    if (!parsed->is_object()) {
        return std::unexpected(invalid_item(*parsed));
    }
    auto op = read_op(*parsed);
    if (!op) {
        return std::unexpected(op.error());
    }
    return to_item(std::move(*op));
}

Json delta_to_json_value(const TextJsonDelta& delta) {
    Json out = Json::array();
    for (const auto& item : delta.items()) {
        out.push_back(delta_item_to_json_value(item));
    }
    return out;
}

std::expected<TextJsonDelta, std::string> delta_from_json(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    if (!parsed->is_array()) {
        return std::unexpected("a text delta must be a JSON array, got " + parsed->dump());
    }
    TextJsonDelta delta;
    for (const Json& element : *parsed) {
        auto op = read_op(element);
        if (!op) {
            return std::unexpected(op.error());
        }
        delta.push(to_item(std::move(*op)));
    }
    return delta;
}

// ---- The text rope ------------------------------------------------------

Json delta_rope_to_json_value(const TextDeltaRope& rope) {
    Json out = Json::array();
    for (const TextDeltaItem& item : rope.items()) {
        if (const auto* r = item.as_retain()) {
            out.push_back(op_object("retain", r->len, &r->attr));
            continue;
        }
        const auto& rep = *item.as_replace();
        const bool inserts = rep.value.len_unicode() > 0;
        if (inserts) {
            out.push_back(op_object("insert", std::string(rep.value.as_str()), &rep.attr));
        }
        if (rep.delete_ > 0) {
            out.push_back(op_object("delete", rep.delete_, nullptr));
        } else if (!inserts) {
            out.push_back(op_object("retain", 0, nullptr));
        }
    }
    return out;
}

std::expected<TextDeltaRope, std::string> delta_rope_from_json(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    if (!parsed->is_array()) {
        return std::unexpected("a text delta must be a JSON array, got " + parsed->dump());
    }
    TextDeltaRope rope;
    for (const Json& element : *parsed) {
        auto op = read_op(element);
        if (!op) {
            return std::unexpected(op.error());
        }
        switch (op->kind) {
        case ParsedOp::Kind::Retain:
            rope.push(TextDeltaItem::retain(op->len, std::move(op->attributes)));
            break;
        case ParsedOp::Kind::Insert:
            rope.push(TextDeltaItem::replace(StringSlice::from(op->text), std::move(op->attributes), 0));
            break;
        case ParsedOp::Kind::Delete:
            rope.push(TextDeltaItem::deletion(op->len));
            break;
        }
    }
    return rope;
}

// ---- TextDelta ----------------------------------------------------------

TextDelta TextDelta::from(const delta::DeltaItem<StringSlice, StyleMeta>& item) {
    auto attrs = [](const StyleMeta& meta) -> std::optional<KivoMapValue::Map> {
        if (meta.empty()) {
            return std::nullopt;
        }
        return meta.to_attribute_map();
    };
    if (item.is_retain()) {
        return TextDelta{Retain{item.as_retain().retain, attrs(item.as_retain().attributes)}};
    }
    if (item.is_insert()) {
        return TextDelta{
            Insert{std::string(item.as_insert().insert.as_str()), attrs(item.as_insert().attributes)}};
    }
    return TextDelta{Delete{item.as_delete().delete_}};
}

} // namespace kivo
