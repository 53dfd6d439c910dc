// Fast-snapshot body of a text container.
//
//   body        := value peers encoded_text
//   value       := varint byte length, UTF-8 bytes of the plain text
//   peers       := varint n, n x u64 little-endian, in first-met order
//   encoded_text:= varint 3 (fields)
//                  spans:  varint 4 (columns), then four byte strings
//                          (varint length + bytes), each a delta run-length
//                          column: peer_idx (u64), counter (i32),
//                          lamport_minus_counter (i32), len (i32)
//                  keys:   varint count, each varint length + UTF-8
//                  marks:  varint count, each: varint 3 (fields), varint
//                          key_idx, the compact value, info (one raw byte)
//
// One span per rope chunk, in order. len > 0: a text chunk of that many
// characters (taken in order from the value); 0: a style start anchor (its
// mark is the next mark); -1: an end anchor, whose counter is one above the
// start's. Lamport = counter + lamport_minus_counter, 32-bit wrapping. Both
// anchors of a style carry the style's Lamport minus the style's counter, so
// an end span's own counter does not enter its Lamport column; the reader
// takes the end's style from its start and leaves that column unread.
//
// Bodies come from other devices: every index, count and length is checked,
// and a body that breaks the layout is answered with a decode error.

#include "kivo-internal/state/peer_table.h"
#include "kivo-internal/state/richtext_state.h"

#include "kivo-columnar/column.h"
#include "kivo-common/leb128.h"

#include <limits>

namespace kivo::state {

namespace {

constexpr const char* kValueError = "Decode list value failed";
constexpr const char* kBodyError = "Decode text snapshot failed";

KivoError body_error(std::string_view what) {
    return KivoError(KivoError::DecodeError{std::string(kBodyError) + ": " + std::string(what)});
}

void write_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    write_varint(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

template <typename T>
void write_column(std::vector<std::uint8_t>& out, const std::vector<T>& values) {
    auto bytes = columnar::DeltaRleColumn<T>::encode(values);
    if (!bytes) {
        panic_err("a text snapshot column did not encode");
    }
    write_bytes(out, *bytes);
}

struct Table {
    std::vector<std::uint64_t> items;
    std::unordered_map<std::uint64_t, std::uint64_t> index;
    std::uint64_t reg(std::uint64_t v) {
        auto [it, fresh] = index.emplace(v, items.size());
        if (fresh) {
            items.push_back(v);
        }
        return it->second;
    }
};

} // namespace

void RichtextState::encode_snapshot_body(std::vector<std::uint8_t>& out) {
    const KivoValue value = get_value();
    const std::string_view text = value.as_string()->as_str();
    write_varint(out, text.size());
    out.insert(out.end(), text.begin(), text.end());

    Table peers;
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::uint64_t> key_index;
    std::vector<std::uint64_t> peer_idx;
    std::vector<std::int32_t> counters;
    std::vector<std::int32_t> lamport_minus_counter;
    std::vector<std::int32_t> lens;
    struct Mark {
        std::uint64_t key_idx;
        KivoValue value;
        std::uint8_t info;
    };
    std::vector<Mark> marks;
    const auto minus_counter = [](Lamport lamport, Counter counter) {
        return std::int32_t(std::uint32_t(lamport) - std::uint32_t(counter));
    };
    const auto span = [&](PeerID peer, Counter counter, std::int32_t lamport_diff, std::int32_t len) {
        peer_idx.push_back(peers.reg(peer));
        counters.push_back(counter);
        lamport_minus_counter.push_back(lamport_diff);
        lens.push_back(len);
    };
    iter_chunks([&](const RichtextStateChunk& chunk) {
        if (const TextChunk* t = chunk.as_text()) {
            if (t->unicode_len <= 0) {
                panic("an empty text chunk in a text rope");
            }
            span(t->id.peer, t->id.counter, minus_counter(t->id.lamport, t->id.counter), t->unicode_len);
            return;
        }
        const StyleAnchor& a = *chunk.as_style();
        if (!a.style) {
            panic_missing("style of a style anchor");
        }
        const StyleOp& s = *a.style;
        if (a.anchor_type == AnchorType::Start) {
            span(s.peer, s.cnt, minus_counter(s.lamport, s.cnt), 0);
            const std::string key = s.key.to_string();
            auto [it, fresh] = key_index.emplace(key, keys.size());
            if (fresh) {
                keys.push_back(key);
            }
            marks.push_back(Mark{it->second, s.value, s.info.to_byte()});
        } else {
            span(s.peer, s.cnt + 1, minus_counter(s.lamport, s.cnt), -1);
        }
    });

    write_peer_table(out, peers.items);
    write_varint(out, 3);
    write_varint(out, 4);
    write_column(out, peer_idx);
    write_column(out, counters);
    write_column(out, lamport_minus_counter);
    write_column(out, lens);
    write_varint(out, keys.size());
    for (const std::string& k : keys) {
        write_varint(out, k.size());
        out.insert(out.end(), k.begin(), k.end());
    }
    write_varint(out, marks.size());
    for (const Mark& m : marks) {
        write_varint(out, 3);
        write_varint(out, m.key_idx);
        m.value.serialize(out);
        out.push_back(m.info);
    }
}

std::expected<DecodedValue, KivoError> RichtextState::decode_value(std::span<const std::uint8_t> body) {
    ByteReader reader(body);
    auto len = reader.read_varint64();
    if (!len) {
        return std::unexpected(KivoError(KivoError::DecodeError{kValueError}));
    }
    auto bytes = reader.take(*len);
    if (!bytes) {
        return std::unexpected(KivoError(KivoError::DecodeError{kValueError}));
    }
    if (!is_valid_utf8(*bytes)) {
        return std::unexpected(KivoError(KivoError::DecodeError{kValueError}));
    }
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return DecodedValue{KivoValue(KivoStringValue(std::move(text))), reader.rest()};
}

std::expected<RichtextState, KivoError>
RichtextState::decode_snapshot_fast(ContainerIdx idx, DecodedValue value, const StateDecodeContext& ctx) {
    const KivoStringValue* text_value = value.value.as_string();
    if (text_value == nullptr) {
        return std::unexpected(body_error("the value is not a string"));
    }
    const std::string_view text = text_value->as_str();
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(body_error("text too long"));
    }
    ByteReader reader(value.rest);

    // Peers: the count is bounded by the bytes that must follow it.
    auto peer_table = read_peer_table(reader);
    if (!peer_table) {
        return std::unexpected(body_error("truncated peer table"));
    }
    const std::vector<PeerID> peers = std::move(*peer_table);

    // EncodedText.
    auto fields = reader.read_varint64();
    if (!fields || *fields < 3) {
        return std::unexpected(body_error("malformed encoded text"));
    }
    auto columns = reader.read_varint64();
    if (!columns || *columns < 4) {
        return std::unexpected(body_error("malformed span columns"));
    }
    std::vector<std::span<const std::uint8_t>> cols;
    for (std::uint64_t i = 0; i < *columns; ++i) {
        auto n = reader.read_varint64();
        if (!n) {
            return std::unexpected(body_error("truncated span columns"));
        }
        auto bytes = reader.take(*n);
        if (!bytes) {
            return std::unexpected(body_error("truncated span columns"));
        }
        cols.push_back(*bytes);
    }
    // The columns are counted before any is decoded: a run header can
    // claim a billion spans in a few bytes.
    auto peer_idx_n = columnar::DeltaRleColumn<std::uint64_t>::count(cols[0]);
    auto counters_n = columnar::DeltaRleColumn<std::int32_t>::count(cols[1]);
    auto lmc_n = columnar::DeltaRleColumn<std::int32_t>::count(cols[2]);
    auto lens_n = columnar::DeltaRleColumn<std::int32_t>::count(cols[3]);
    if (!peer_idx_n || !counters_n || !lmc_n || !lens_n) {
        return std::unexpected(body_error("malformed span columns"));
    }
    if (*counters_n != *peer_idx_n || *lmc_n != *peer_idx_n || *lens_n != *peer_idx_n) {
        return std::unexpected(body_error("span columns of different lengths"));
    }

    auto key_count = reader.read_varint64();
    if (!key_count || *key_count > reader.remaining()) {
        return std::unexpected(body_error("malformed keys"));
    }
    std::vector<InternalString> keys;
    for (std::uint64_t i = 0; i < *key_count; ++i) {
        auto k = reader.read_str();
        if (!k || !is_valid_utf8(*k)) {
            return std::unexpected(body_error("malformed keys"));
        }
        keys.emplace_back(*k);
    }

    struct Mark {
        std::uint64_t key_idx;
        KivoValue value;
        std::uint8_t info;
    };
    auto mark_count = reader.read_varint64();
    if (!mark_count || *mark_count > reader.remaining()) {
        return std::unexpected(body_error("malformed marks"));
    }
    std::vector<Mark> marks;
    for (std::uint64_t i = 0; i < *mark_count; ++i) {
        auto mf = reader.read_varint64();
        auto key_idx = mf ? reader.read_varint64() : mf;
        if (!mf || *mf < 3 || !key_idx || *key_idx >= keys.size()) {
            return std::unexpected(body_error("malformed marks"));
        }
        auto v = KivoValue::deserialize(reader);
        if (!v) {
            return std::unexpected(body_error("malformed mark value"));
        }
        auto info = reader.read_u8();
        if (!info) {
            return std::unexpected(body_error("malformed marks"));
        }
        marks.push_back(Mark{*key_idx, std::move(*v), *info});
    }

    // Each span is a text chunk of at least one character, a style start
    // (one mark each) or its end.
    std::uint64_t text_chars = 0;
    for (unsigned char c : text) {
        text_chars += (c & 0xC0) != 0x80;
    }
    if (*peer_idx_n > text_chars + 2 * marks.size()) {
        return std::unexpected(body_error("more spans than the text and marks hold"));
    }
    auto peer_idx = columnar::DeltaRleColumn<std::uint64_t>::decode(cols[0]);
    auto counters = columnar::DeltaRleColumn<std::int32_t>::decode(cols[1]);
    auto lmc = columnar::DeltaRleColumn<std::int32_t>::decode(cols[2]);
    auto lens = columnar::DeltaRleColumn<std::int32_t>::decode(cols[3]);
    if (!peer_idx || !counters || !lmc || !lens) {
        return std::unexpected(body_error("malformed span columns"));
    }
    const std::size_t span_count = peer_idx->size();

    // The text, in one new buffer that every text chunk slices.
    AppendOnlyBytes buffer;
    buffer.push_str(text);
    BytesSlice rest = buffer.slice(0, std::uint32_t(text.size()));
    std::uint64_t text_chars_left = text_chars;

    RichtextStateLoader loader;
    std::unordered_map<ID, SharedStyleOp> styles;
    std::size_t next_mark = 0;
    for (std::size_t i = 0; i < span_count; ++i) {
        if ((*peer_idx)[i] >= peers.size()) {
            return std::unexpected(body_error("peer index out of range"));
        }
        const PeerID peer = peers[std::size_t((*peer_idx)[i])];
        const Counter counter = (*counters)[i];
        const Lamport lamport = Lamport(std::uint32_t(counter) + std::uint32_t((*lmc)[i]));
        const std::int32_t len = (*lens)[i];
        if (len > 0) {
            if (std::uint64_t(len) > text_chars_left) {
                return std::unexpected(body_error("text spans longer than the text"));
            }
            if (counter < 0 || std::int64_t(counter) + len > std::numeric_limits<Counter>::max()) {
                return std::unexpected(body_error("counter out of range"));
            }
            text_chars_left -= std::uint64_t(len);
            auto [head, tail] = split_bytes_after_chars(rest, std::size_t(len));
            rest = tail;
            loader.push(RichtextStateChunk::new_text(std::move(head), IdFull(peer, counter, lamport)));
        } else if (len == 0) {
            if (next_mark >= marks.size()) {
                return std::unexpected(body_error("a style start without its mark"));
            }
            Mark& m = marks[next_mark++];
            auto style = std::make_shared<const StyleOp>(StyleOp{lamport, peer, counter, keys[m.key_idx],
                                                                 std::move(m.value),
                                                                 TextStyleInfo::from_byte(m.info)});
            styles[ID(peer, counter)] = style;
            loader.start_positions[ID(peer, counter)] = loader.entity_index;
            loader.push(RichtextStateChunk::new_style(style, AnchorType::Start));
        } else if (len == -1) {
            const Counter start_counter =
                counter == std::numeric_limits<Counter>::min() ? counter : counter - 1;
            auto it = styles.find(ID(peer, start_counter));
            if (it == styles.end()) {
                return std::unexpected(body_error("a style end without its start"));
            }
            SharedStyleOp style = it->second;
            auto pos = loader.start_positions.find(ID(style->peer, style->cnt));
            if (pos == loader.start_positions.end()) {
                return std::unexpected(body_error("a style end without its start"));
            }
            loader.style_ranges.push_back(RichtextStyleRange{style, pos->second, loader.entity_index + 1});
            loader.push(RichtextStateChunk::new_style(style, AnchorType::End));
        } else {
            return std::unexpected(body_error("bad span length"));
        }
    }
    if (text_chars_left != 0) {
        return std::unexpected(body_error("text spans shorter than the text"));
    }
    RichtextState out = from(std::move(loader));
    out.idx = idx;
    out.config = ctx.config.text_style_config;
    out.version_id_ = 1;
    return out;
}

} // namespace kivo::state
