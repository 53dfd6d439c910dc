#include "kivo-internal/json_schema/json_writer.h"

#include <algorithm>

#include "kivo-internal/value_json.h"

namespace kivo::json {

namespace {

// Appends "," unless it is the object's first entry, then "<key>":.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    ~ObjectWriter() { out_ += '}'; }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    std::string& key(std::string_view name) {
        if (!first_) {
            out_ += ',';
        }
        first_ = false;
        append_json_string(out_, name);
        out_ += ':';
        return out_;
    }
    void string(std::string_view name, std::string_view value) { append_json_string(key(name), value); }
    template <class I>
    void integer(std::string_view name, I value) {
        key(name) += std::to_string(value);
    }
    void boolean(std::string_view name, bool value) { key(name) += value ? "true" : "false"; }
    void value(std::string_view name, const KivoValue& value) { key(name) += to_json(value); }

private:
    std::string& out_;
    bool first_ = true;
};

template <class T, class Fn>
void write_array(std::string& out, const T& items, Fn write_one) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            out += ',';
        }
        first = false;
        write_one(item);
    }
    out += ']';
}

void write_bytes(std::string& out, std::span<const uint8_t> bytes) {
    write_array(out, bytes, [&](uint8_t b) { out += std::to_string(b); });
}

void write_values(std::string& out, const std::vector<KivoValue>& values) {
    write_array(out, values, [&](const KivoValue& v) { out += to_json(v); });
}

void write_owned_content(std::string& out, const OwnedValue& value) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, encoding::I64Value> ||
                          std::is_same_v<T, encoding::ContainerIdxValue> ||
                          std::is_same_v<T, encoding::DeltaIntValue>) {
                out += std::to_string(x.value);
            } else if constexpr (std::is_same_v<T, encoding::F64Value>) {
                out += json_double_text(x.value);
            } else if constexpr (std::is_same_v<T, OwnedStrValue>) {
                append_json_string(out, x.value.as_str());
            } else if constexpr (std::is_same_v<T, OwnedBinaryValue>) {
                write_bytes(out, x.value.get());
            } else if constexpr (std::is_same_v<T, encoding::NestedValue>) {
                out += to_json(x.value);
            } else if constexpr (std::is_same_v<T, encoding::MarkStart>) {
                ObjectWriter o(out);
                o.integer("len", x.len);
                o.string("key", x.key.as_str());
                o.value("value", x.value);
                o.integer("info", static_cast<unsigned>(x.info));
            } else if constexpr (std::is_same_v<T, encoding::TreeMoveValue>) {
                ObjectWriter o(out);
                o.integer("target_idx", x.value.target_idx);
                o.boolean("is_parent_null", x.value.is_parent_null);
                o.integer("parent_idx", x.value.parent_idx);
                o.integer("position", x.value.position);
            } else if constexpr (std::is_same_v<T, encoding::RawTreeMoveValue>) {
                ObjectWriter o(out);
                o.integer("subject_peer_idx", x.value.subject_peer_idx);
                o.integer("subject_cnt", x.value.subject_cnt);
                o.boolean("is_parent_null", x.value.is_parent_null);
                o.integer("parent_peer_idx", x.value.parent_peer_idx);
                o.integer("parent_cnt", x.value.parent_cnt);
                o.integer("position_idx", x.value.position_idx);
            } else if constexpr (std::is_same_v<T, encoding::ListMove>) {
                ObjectWriter o(out);
                o.integer("from", x.from);
                o.integer("from_idx", x.from_idx);
                o.integer("lamport", x.lamport);
            } else if constexpr (std::is_same_v<T, encoding::ListSet>) {
                ObjectWriter o(out);
                o.integer("peer_idx", x.peer_idx);
                o.integer("lamport", x.lamport);
                o.value("value", x.value);
            } else if constexpr (std::is_same_v<T, OwnedFutureValue>) {
                ObjectWriter o(out);
                o.integer("kind", static_cast<unsigned>(x.kind));
                write_bytes(o.key("data"), x.data.get());
            }
        },
        value.variant());
}

bool has_content(const OwnedValue& value) {
    switch (value.kind()) {
    case OwnedValue::Kind::Null:
    case OwnedValue::Kind::True:
    case OwnedValue::Kind::False:
    case OwnedValue::Kind::DeleteOnce:
    case OwnedValue::Kind::DeleteSeq:
        return false;
    default:
        return true;
    }
}

void write_delete(ObjectWriter& o, const ListOp::Delete& d) {
    o.string("type", "delete");
    o.integer("pos", d.pos);
    o.integer("len", d.len);
    o.string("start_id", d.start_id.to_string());
}

void write_insert(ObjectWriter& o, const ListOp::Insert& ins) {
    o.string("type", "insert");
    o.integer("pos", ins.pos);
    write_values(o.key("value"), ins.value);
}

template <class Placement>
void write_placement(ObjectWriter& o, std::string_view type, const Placement& p) {
    o.string("type", type);
    o.string("target", p.target.to_string());
    if (p.parent) {
        o.string("parent", p.parent->to_string());
    } else {
        o.key("parent") += "null";
    }
    o.string("fractional_index", p.fractional_index.to_string());
}

struct ContentWriter {
    std::string& out;

    void operator()(const ListOp& op) const {
        ObjectWriter o(out);
        if (const auto* ins = std::get_if<ListOp::Insert>(&op.op)) {
            write_insert(o, *ins);
        } else {
            write_delete(o, std::get<ListOp::Delete>(op.op));
        }
    }
    void operator()(const MovableListOp& op) const {
        ObjectWriter o(out);
        if (const auto* ins = std::get_if<MovableListOp::Insert>(&op.op)) {
            write_insert(o, *ins);
        } else if (const auto* del = std::get_if<MovableListOp::Delete>(&op.op)) {
            write_delete(o, *del);
        } else if (const auto* mv = std::get_if<MovableListOp::Move>(&op.op)) {
            o.string("type", "move");
            o.integer("from", mv->from);
            o.integer("to", mv->to);
            o.string("elem_id", mv->elem_id.to_string());
        } else {
            const auto& set = std::get<MovableListOp::Set>(op.op);
            o.string("type", "set");
            o.string("elem_id", set.elem_id.to_string());
            o.value("value", set.value);
        }
    }
    void operator()(const MapOp& op) const {
        ObjectWriter o(out);
        if (const auto* ins = std::get_if<MapOp::Insert>(&op.op)) {
            o.string("type", "insert");
            o.string("key", ins->key);
            o.value("value", ins->value);
        } else {
            o.string("type", "delete");
            o.string("key", std::get<MapOp::Delete>(op.op).key);
        }
    }
    void operator()(const TextOp& op) const {
        ObjectWriter o(out);
        if (const auto* ins = std::get_if<TextOp::Insert>(&op.op)) {
            o.string("type", "insert");
            o.integer("pos", ins->pos);
            o.string("text", ins->text);
        } else if (const auto* del = std::get_if<TextOp::Delete>(&op.op)) {
            write_delete(o, *del);
        } else if (const auto* mark = std::get_if<TextOp::Mark>(&op.op)) {
            o.string("type", "mark");
            o.integer("start", mark->start);
            o.integer("end", mark->end);
            o.string("style_key", mark->style_key);
            o.value("style_value", mark->style_value);
            o.integer("info", static_cast<unsigned>(mark->info));
        } else {
            o.string("type", "mark_end");
        }
    }
    void operator()(const TreeOp& op) const {
        ObjectWriter o(out);
        if (const auto* c = std::get_if<TreeOp::Create>(&op.op)) {
            write_placement(o, "create", *c);
        } else if (const auto* m = std::get_if<TreeOp::Move>(&op.op)) {
            write_placement(o, "move", *m);
        } else {
            o.string("type", "delete");
            o.string("target", std::get<TreeOp::Delete>(op.op).target.to_string());
        }
    }
    void operator()(const FutureOpWrapper& op) const {
        ObjectWriter o(out);
        o.string("type", op.value.kind == FutureOp::Kind::Counter ? "counter" : "unknown");
        o.string("value_type", op.value.value.tag());
        if (has_content(op.value.value)) {
            write_owned_content(o.key("value"), op.value.value);
        }
        o.integer("prop", op.prop);
    }
};

} // namespace

void write_json(const JsonOpContent& content, std::string& out) {
    std::visit(ContentWriter{out}, content);
}

void write_json(const JsonOp& op, std::string& out) {
    ObjectWriter o(out);
    o.string("container", op.container.to_string());
    write_json(op.content, o.key("content"));
    o.integer("counter", op.counter);
}

void write_json(const JsonChange& change, std::string& out) {
    ObjectWriter o(out);
    o.string("id", change.id.to_string());
    o.integer("timestamp", change.timestamp);
    std::string& deps = o.key("deps");
    write_array(deps, change.deps, [&](const ID& id) { append_json_string(deps, id.to_string()); });
    o.integer("lamport", change.lamport);
    if (change.msg) {
        o.string("msg", *change.msg);
    } else {
        o.key("msg") += "null";
    }
    std::string& ops = o.key("ops");
    write_array(ops, change.ops, [&](const JsonOp& op) { write_json(op, ops); });
}

void write_json(const JsonSchema& schema, std::string& out) {
    ObjectWriter o(out);
    o.integer("schema_version", static_cast<unsigned>(schema.schema_version));
    {
        std::vector<ID> start = schema.start_version.to_vec();
        std::sort(start.begin(), start.end(), [](const ID& a, const ID& b) { return a < b; });
        ObjectWriter versions(o.key("start_version"));
        for (const ID& id : start) {
            versions.integer(std::to_string(id.peer), id.counter);
        }
    }
    std::string& peers = o.key("peers");
    if (schema.peers) {
        write_array(peers, *schema.peers, [&](PeerID p) { append_json_string(peers, std::to_string(p)); });
    } else {
        peers += "null";
    }
    std::string& changes = o.key("changes");
    write_array(changes, schema.changes, [&](const JsonChange& c) { write_json(c, changes); });
}

std::string to_json_text(const JsonSchema& schema) {
    std::string out;
    out.reserve(128);
    write_json(schema, out);
    return out;
}

namespace {

template <class T>
std::ostream& print_text(std::ostream& os, const T& record) {
    std::string out;
    write_json(record, out);
    return os << out;
}

} // namespace

std::ostream& operator<<(std::ostream& os, const ListOp& op) {
    return print_text(os, JsonOpContent(op));
}
std::ostream& operator<<(std::ostream& os, const MovableListOp& op) {
    return print_text(os, JsonOpContent(op));
}
std::ostream& operator<<(std::ostream& os, const MapOp& op) {
    return print_text(os, JsonOpContent(op));
}
std::ostream& operator<<(std::ostream& os, const TextOp& op) {
    return print_text(os, JsonOpContent(op));
}
std::ostream& operator<<(std::ostream& os, const TreeOp& op) {
    return print_text(os, JsonOpContent(op));
}
std::ostream& operator<<(std::ostream& os, const FutureOpWrapper& op) {
    return print_text(os, JsonOpContent(op));
}
std::ostream& operator<<(std::ostream& os, const JsonOp& op) {
    return print_text(os, op);
}
std::ostream& operator<<(std::ostream& os, const JsonChange& change) {
    return print_text(os, change);
}
std::ostream& operator<<(std::ostream& os, const JsonSchema& schema) {
    return print_text(os, schema);
}

} // namespace kivo::json
