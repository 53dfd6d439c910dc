#include "kivo-internal/json_schema/json_redact.h"

#include "kivo-common/overloaded.h"
#include "kivo-internal/json_schema/json_writer.h"

#include <algorithm>

namespace kivo::json {

namespace {

void redact_value(KivoValue& v) {
    if (v.as_container() == nullptr) {
        v = KivoValue();
    }
}

void redact_values(std::vector<KivoValue>& values, std::uint64_t a, std::uint64_t b) {
    for (std::uint64_t i = a; i < b && i < values.size(); ++i) {
        redact_value(values[std::size_t(i)]);
    }
}

// Characters [a, b) of the UTF-8 text become U+FFFD.
void redact_text(std::string& text, std::uint64_t a, std::uint64_t b) {
    std::string out;
    out.reserve(text.size());
    std::uint64_t index = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        len = std::min(len, text.size() - i);
        if (index >= a && index < b) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text, i, len);
        }
        i += len;
        ++index;
    }
    text = std::move(out);
}

// Redacts atoms [a, b) of one op; false for an unknown future op.
bool redact_op(JsonOpContent& content, std::uint64_t a, std::uint64_t b) {
    return std::visit(Overloaded{
                          [&](ListOp& op) {
                              if (auto* ins = std::get_if<ListOp::Insert>(&op.op)) {
                                  redact_values(ins->value, a, b);
                              }
                              return true;
                          },
                          [&](MovableListOp& op) {
                              if (auto* ins = std::get_if<MovableListOp::Insert>(&op.op)) {
                                  redact_values(ins->value, a, b);
                              } else if (auto* set = std::get_if<MovableListOp::Set>(&op.op)) {
                                  redact_value(set->value);
                              }
                              return true;
                          },
                          [&](MapOp& op) {
                              if (auto* ins = std::get_if<MapOp::Insert>(&op.op)) {
                                  redact_value(ins->value);
                              }
                              return true;
                          },
                          [&](TextOp& op) {
                              if (auto* ins = std::get_if<TextOp::Insert>(&op.op)) {
                                  redact_text(ins->text, a, b);
                              } else if (auto* mark = std::get_if<TextOp::Mark>(&op.op)) {
                                  mark->style_value = KivoValue();
                              }
                              return true;
                          },
                          [&](TreeOp&) { return true; },
                          [&](FutureOpWrapper& op) {
                              if (op.value.kind == FutureOp::Kind::Unknown) {
                                  return false;
                              }
                              op.value.value = OwnedValue(encoding::I64Value{0});
                              return true;
                          },
                      },
                      content);
}

} // namespace

std::expected<void, RedactError> redact(JsonSchema& schema, const VersionRange& range) {
    if (schema.changes.empty() || range.empty()) {
        return {};
    }
    std::size_t unknown_ops = 0;
    for (JsonChange& change : schema.changes) {
        if (change.ops.empty()) {
            continue;
        }
        PeerID peer = change.id.peer;
        if (schema.peers) {
            if (peer >= schema.peers->size()) {
                continue;
            }
            peer = (*schema.peers)[std::size_t(peer)];
        }
        const std::int32_t c0 = change.id.counter;
        const JsonOp& last = change.ops.back();
        const auto ce = std::int32_t(std::uint32_t(last.counter) + std::uint32_t(op_len(last.content)));
        const IdSpan span = ce >= c0 ? IdSpan(peer, c0, ce) : IdSpan(peer, ce + 1, c0 + 1);
        if (!range.has_overlap_with(span)) {
            continue;
        }
        const auto [s, e] = *range.get(peer);
        for (JsonOp& op : change.ops) {
            const std::int64_t c = op.counter;
            if (c >= e) {
                break;
            }
            const auto n = std::int64_t(op_len(op.content));
            if (c + n <= s) {
                continue;
            }
            const auto a = std::uint64_t(std::min(std::max<std::int64_t>(s - c, 0), n));
            const auto b = std::uint64_t(std::min(std::max<std::int64_t>(e - c, 0), n));
            if (!redact_op(op.content, a, b)) {
                ++unknown_ops;
            }
        }
    }
    if (unknown_ops > 0) {
        return std::unexpected(RedactError{});
    }
    return {};
}

std::expected<std::string, KivoError> redact_json_updates(std::string_view text, const VersionRange& range) {
    auto schema = JsonSchema::try_from(text);
    if (!schema) {
        return std::unexpected(to_kivo_error(schema.error()));
    }
    if (auto r = redact(*schema, range); !r) {
        return std::unexpected(KivoError(KivoError::Unknown{r.error().to_string()}));
    }
    std::string out;
    out.reserve(128);
    write_json(*schema, out);
    return out;
}

} // namespace kivo::json
