#include "kivo-internal/op/content.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/overloaded.h"
#include "kivo-internal/utils/string_slice.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace kivo {

std::string text_style_info_debug(TextStyleInfoFlag info) {
    std::string bits = "0b";
    for (int bit = 7; bit >= 0; --bit) {
        bits += (info >> bit) & 1 ? '1' : '0';
    }
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return std::string("TextStyleInfo { data: \"") + bits + "\", expand_before: " + flag((info & 2) != 0) +
           ", expand_after: " + flag((info & 4) != 0) + " }";
}

namespace {

std::size_t byte_offset(std::string_view text, std::size_t chars) {
    auto b = utf8::char_to_byte(text, chars);
    if (!b) {
        panic("char index " + std::to_string(chars) + " out of range for text of " +
              std::to_string(utf8::count_chars(text)) + " chars");
    }
    return *b;
}

[[noreturn]] void slice_range_panic(std::size_t from, std::size_t to, std::size_t len) {
    if (from > to) {
        panic("slice index starts at " + std::to_string(from) + " but ends at " + std::to_string(to));
    }
    panic("range end index " + std::to_string(to) + " out of range for slice of length " +
          std::to_string(len));
}

} // namespace

// ---- DeleteSpan -------------------------------------------------------

bool DeleteSpan::is_mergable(const DeleteSpan& b) const {
    const DeleteSpan& a = *this;
    if (a.is_single() && b.is_single()) {
        return a.pos == b.pos || a.pos == b.pos + 1;
    }
    if (a.is_single()) {
        return b.signed_len <= 0 ? a.pos == b.pos + 1 : a.pos == b.pos;
    }
    if (b.is_single()) {
        return a.pos + std::min<std::int64_t>(a.signed_len, 0) == b.pos;
    }
    if (a.signed_len > 0) {
        return a.pos == b.pos && b.signed_len > 0;
    }
    return a.pos + a.signed_len == b.pos && b.signed_len <= 0;
}

void DeleteSpan::merge(const DeleteSpan& b) {
    const auto total = static_cast<std::int64_t>(atom_len() + b.atom_len());
    bool forward;
    if (is_single() && b.is_single()) {
        forward = pos == b.pos;
    } else if (is_single()) {
        forward = b.signed_len > 0;
    } else {
        forward = signed_len > 0;
    }
    signed_len = forward ? total : -total;
}

DeleteSpan DeleteSpan::slice(std::size_t from, std::size_t to) const {
    const auto n = static_cast<std::int64_t>(to - from);
    if (signed_len > 0) {
        return DeleteSpan{pos, n};
    }
    return DeleteSpan{pos - static_cast<std::int64_t>(from), -n};
}

bool DeleteSpanWithId::is_mergable(const DeleteSpanWithId& b) const {
    if (!span.is_mergable(b.span) || id_start.peer != b.id_start.peer) {
        return false;
    }
    DeleteSpan merged = span;
    merged.merge(b.span);
    const auto la = static_cast<std::int64_t>(atom_len());
    const auto lb = static_cast<std::int64_t>(b.atom_len());
    // Counter sums saturate at the 32-bit limits.
    const auto sat = [](std::int64_t v) {
        return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
    };
    if (merged.signed_len > 0) {
        return sat(static_cast<std::int64_t>(id_start.counter) + la) == b.id_start.counter;
    }
    // Backwards: the later deletion removed the elements before ours.
    return sat(static_cast<std::int64_t>(b.id_start.counter) + lb) == id_start.counter;
}

void DeleteSpanWithId::merge(const DeleteSpanWithId& b) {
    id_start.counter = std::min(id_start.counter, b.id_start.counter);
    span.merge(b.span);
}

DeleteSpanWithId DeleteSpanWithId::slice(std::size_t from, std::size_t to) const {
    const std::size_t skip = span.signed_len > 0 ? from : atom_len() - to;
    // The counter saturates at the 32-bit limit.
    const auto counter = static_cast<Counter>(
        std::min<std::int64_t>(static_cast<std::int64_t>(id_start.counter) + static_cast<std::int64_t>(skip),
                               std::numeric_limits<std::int32_t>::max()));
    return DeleteSpanWithId{ID(id_start.peer, counter), span.slice(from, to)};
}

// ---- InnerListOp ------------------------------------------------------

InnerListOp InnerListOp::new_del(ID id_start, std::int64_t pos, std::int64_t len) {
    if (len == 0) {
        panic("assertion failed: len != 0");
    }
    return InnerListOp{Delete{DeleteSpanWithId{id_start, DeleteSpan{pos, len}}}};
}

std::size_t InnerListOp::content_len() const {
    return std::visit(Overloaded{
                          [](const Insert& i) { return i.slice.atom_len(); },
                          [](const InsertText& t) { return static_cast<std::size_t>(t.unicode_len); },
                          [](const Delete& d) { return d.span.atom_len(); },
                          [](const auto&) { return std::size_t{1}; },
                      },
                      v);
}

bool InnerListOp::is_mergable(const InnerListOp& other) const {
    if (const auto* a = std::get_if<Insert>(&v)) {
        const auto* b = std::get_if<Insert>(&other.v);
        return b && a->pos + a->slice.atom_len() == b->pos &&
               (a->slice.end == b->slice.start || (a->slice.is_unknown() && b->slice.is_unknown()));
    }
    if (const auto* a = std::get_if<InsertText>(&v)) {
        const auto* b = std::get_if<InsertText>(&other.v);
        return b && a->pos + a->unicode_len == b->pos && a->slice.same_buffer(b->slice) &&
               a->slice.end() == b->slice.start() && a->unicode_start + a->unicode_len == b->unicode_start;
    }
    if (const auto* a = std::get_if<Delete>(&v)) {
        const auto* b = std::get_if<Delete>(&other.v);
        return b && a->span.is_mergable(b->span);
    }
    return false;
}

void InnerListOp::merge(const InnerListOp& other) {
    if (auto* a = std::get_if<Insert>(&v)) {
        const auto& b = std::get<Insert>(other.v);
        if (a->slice.is_unknown()) {
            a->slice.end =
                a->slice.start + static_cast<std::uint32_t>(a->slice.atom_len() + b.slice.atom_len());
        } else {
            a->slice.end = b.slice.end;
        }
        return;
    }
    if (auto* a = std::get_if<InsertText>(&v)) {
        const auto& b = std::get<InsertText>(other.v);
        a->slice.set_end(b.slice.end());
        a->unicode_len += b.unicode_len;
        return;
    }
    if (auto* a = std::get_if<Delete>(&v)) {
        a->span.merge(std::get<Delete>(other.v).span);
        return;
    }
    panic_unreachable();
}

InnerListOp InnerListOp::slice(std::size_t from, std::size_t to) const {
    if (const auto* a = std::get_if<Insert>(&v)) {
        const auto n = static_cast<std::uint32_t>(to - from);
        SliceRange r = a->slice.is_unknown() ? SliceRange::new_unknown(n)
                                             : SliceRange{a->slice.start + static_cast<std::uint32_t>(from),
                                                          a->slice.start + static_cast<std::uint32_t>(to)};
        return InnerListOp{Insert{r, a->pos + from}};
    }
    if (const auto* a = std::get_if<InsertText>(&v)) {
        const std::string_view text = a->slice.as_str();
        const std::size_t bf = byte_offset(text, from);
        const std::size_t bt = byte_offset(text, to);
        BytesSlice s(a->slice.buffer(), a->slice.start() + static_cast<std::uint32_t>(bf),
                     a->slice.start() + static_cast<std::uint32_t>(bt));
        return InnerListOp{InsertText{std::move(s), a->unicode_start + static_cast<std::uint32_t>(from),
                                      static_cast<std::uint32_t>(to - from),
                                      a->pos + static_cast<std::uint32_t>(from)}};
    }
    if (const auto* a = std::get_if<Delete>(&v)) {
        return InnerListOp{Delete{a->span.slice(from, to)}};
    }
    if (from != 0 || to != 1) {
        panic("assertion failed: from == 0 && to == 1");
    }
    return *this;
}

// ---- InnerContent -----------------------------------------------------

std::size_t InnerContent::content_len() const {
    if (const auto* list = as_list()) {
        return list->content_len();
    }
    return 1;
}

bool InnerContent::is_mergable(const InnerContent& other) const {
    const auto* a = as_list();
    const auto* b = other.as_list();
    return a && b && a->is_mergable(*b);
}

void InnerContent::merge(const InnerContent& other) {
    auto* a = as_list_mut();
    const auto* b = other.as_list();
    if (!a || !b) {
        panic_unreachable();
    }
    a->merge(*b);
}

InnerContent InnerContent::slice(std::size_t from, std::size_t to) const {
    if (const auto* list = as_list()) {
        return InnerContent{list->slice(from, to)};
    }
    if (from != 0 || to != 1) {
        panic("assertion failed: from == 0 && to == 1");
    }
    return *this;
}

std::size_t InnerContent::estimate_storage_size(ContainerType kind) const {
    if (const auto* list = as_list()) {
        return std::visit(Overloaded{
                              [&](const InnerListOp::Insert& i) -> std::size_t {
                                  if (kind == ContainerType::List || kind == ContainerType::MovableList) {
                                      return 4 * i.slice.atom_len();
                                  }
                                  if (kind == ContainerType::Text) {
                                      return i.slice.atom_len();
                                  }
                                  panic_unreachable();
                              },
                              [](const InnerListOp::InsertText& t) -> std::size_t { return t.slice.size(); },
                              [](const InnerListOp::Delete&) -> std::size_t { return 8; },
                              [](const InnerListOp::Move&) -> std::size_t { return 8; },
                              [](const InnerListOp::Set&) -> std::size_t { return 7; },
                              [](const InnerListOp::StyleStart&) -> std::size_t { return 10; },
                              [](const InnerListOp::StyleEnd&) -> std::size_t { return 1; },
                          },
                          list->v);
    }
    if (std::holds_alternative<MapSet>(v)) {
        return 3;
    }
    if (std::holds_alternative<std::shared_ptr<const TreeOp>>(v)) {
        return 8;
    }
    const auto& future = std::get<FutureInnerContent>(v);
    return std::holds_alternative<FutureInnerContent::Counter>(future.v) ? 4 : 6;
}

bool InnerContent::operator==(const InnerContent& o) const {
    if (v.index() != o.v.index()) {
        return false;
    }
    if (const auto* t = std::get_if<std::shared_ptr<const TreeOp>>(&v)) {
        const auto& u = std::get<std::shared_ptr<const TreeOp>>(o.v);
        return *t == u || (*t && u && **t == *u);
    }
    return v == o.v;
}

// ---- ListSlice --------------------------------------------------------

std::span<const KivoValue> ListSlice::RawValues::view() const {
    if (const auto* s = std::get_if<std::span<const KivoValue>>(&values)) {
        return *s;
    }
    return std::get<std::vector<KivoValue>>(values);
}

std::string_view ListSlice::RawStr::view() const {
    if (const auto* s = std::get_if<std::string_view>(&str)) {
        return *s;
    }
    return std::get<std::string>(str);
}

ListSlice ListSlice::from_borrowed_str(std::string_view text) {
    return ListSlice{RawStr{text, utf8::count_chars(text)}};
}

ListSlice ListSlice::from_values(std::vector<KivoValue> values) {
    return ListSlice{RawValues{std::move(values)}};
}

ListSlice ListSlice::from_borrowed_values(std::span<const KivoValue> values) {
    return ListSlice{RawValues{values}};
}

std::size_t ListSlice::atom_len() const {
    if (const auto* vals = std::get_if<RawValues>(&v)) {
        return vals->view().size();
    }
    return std::get<RawStr>(v).unicode_len;
}

bool ListSlice::is_borrowed() const {
    if (const auto* vals = std::get_if<RawValues>(&v)) {
        return std::holds_alternative<std::span<const KivoValue>>(vals->values);
    }
    return std::holds_alternative<std::string_view>(std::get<RawStr>(v).str);
}

ListSlice ListSlice::to_static() const {
    if (const auto* vals = std::get_if<RawValues>(&v)) {
        auto view = vals->view();
        return ListSlice{RawValues{std::vector<KivoValue>(view.begin(), view.end())}};
    }
    const auto& s = std::get<RawStr>(v);
    return ListSlice{RawStr{std::string(s.view()), s.unicode_len}};
}

ListSlice ListSlice::slice(std::size_t from, std::size_t to) const {
    if (const auto* vals = std::get_if<RawValues>(&v)) {
        auto view = vals->view();
        if (from > to || to > view.size()) {
            slice_range_panic(from, to, view.size());
        }
        if (std::holds_alternative<std::span<const KivoValue>>(vals->values)) {
            return ListSlice{RawValues{view.subspan(from, to - from)}};
        }
        return ListSlice{RawValues{std::vector<KivoValue>(view.begin() + static_cast<std::ptrdiff_t>(from),
                                                          view.begin() + static_cast<std::ptrdiff_t>(to))}};
    }
    const std::string_view text = std::get<RawStr>(v).view();
    const std::size_t bf = byte_offset(text, from);
    const std::size_t bt = byte_offset(text, to);
    if (bf > bt) {
        slice_range_panic(from, to, utf8::count_chars(text));
    }
    return ListSlice{RawStr{std::string(text.substr(bf, bt - bf)), to - from}};
}

ListOp ListOp::new_del(ID id_start, std::int64_t pos, std::int64_t len) {
    if (len == 0) {
        panic("assertion failed: len != 0");
    }
    return ListOp{DeleteSpanWithId{id_start, DeleteSpan{pos, len}}};
}

// ---- RawOpContent -----------------------------------------------------

std::size_t RawOpContent::atom_len() const {
    if (const auto* list = std::get_if<ListOp>(&v)) {
        if (const auto* ins = std::get_if<ListOp::Insert>(&list->v)) {
            return ins->slice.atom_len();
        }
        if (const auto* del = std::get_if<DeleteSpanWithId>(&list->v)) {
            return del->atom_len();
        }
    }
    return 1;
}

bool ListOp::is_mergable(const ListOp& other) const {
    const auto* a = std::get_if<DeleteSpanWithId>(&v);
    const auto* b = std::get_if<DeleteSpanWithId>(&other.v);
    return a && b && a->is_mergable(*b);
}

void ListOp::merge(const ListOp& other) {
    auto* a = std::get_if<DeleteSpanWithId>(&v);
    const auto* b = std::get_if<DeleteSpanWithId>(&other.v);
    if (!a || !b) {
        panic_unreachable();
    }
    a->merge(*b);
}

ListOp ListOp::slice(std::size_t from, std::size_t to) const {
    if (const auto* ins = std::get_if<Insert>(&v)) {
        return ListOp{Insert{ins->slice.slice(from, to), ins->pos + from}};
    }
    if (const auto* del = std::get_if<DeleteSpanWithId>(&v)) {
        return ListOp{del->slice(from, to)};
    }
    return *this;
}

bool RawOpContent::is_mergable(const RawOpContent& other) const {
    const auto* a = std::get_if<ListOp>(&v);
    const auto* b = std::get_if<ListOp>(&other.v);
    return a && b && a->is_mergable(*b);
}

void RawOpContent::merge(const RawOpContent& other) {
    auto* a = std::get_if<ListOp>(&v);
    const auto* b = std::get_if<ListOp>(&other.v);
    if (!a || !b) {
        panic_unreachable();
    }
    a->merge(*b);
}

RawOpContent RawOpContent::to_static() const {
    if (const auto* list = std::get_if<ListOp>(&v)) {
        if (const auto* ins = std::get_if<ListOp::Insert>(&list->v)) {
            return RawOpContent{ListOp{ListOp::Insert{ins->slice.to_static(), ins->pos}}};
        }
    }
    return *this;
}

// ---- SliceWithId ------------------------------------------------------

std::size_t SliceWithId::length() const {
    if (const auto* r = std::get_if<SliceRange>(&values)) {
        return r->atom_len();
    }
    return 1;
}

SliceWithId SliceWithId::take(std::size_t len) {
    // Deltas split an item only strictly inside it (0 < len < length()), and
    // a single value is one element long, so only a range is ever cut.
    auto* r = std::get_if<SliceRange>(&values);
    assert(r != nullptr && "a single value is one element and cannot be split");
    const auto n = static_cast<std::uint32_t>(len);
    SliceRange front;
    if (r->is_unknown()) {
        const auto rest = static_cast<std::uint32_t>(r->atom_len()) - n;
        front = SliceRange::new_unknown(n);
        r->end = kUnknownSliceStart + rest;
    } else {
        front = SliceRange{r->start, r->start + n};
        r->start += n;
    }
    SliceWithId out{front, id, std::nullopt};
    id.counter += static_cast<Counter>(len);
    id.lamport += static_cast<Lamport>(len);
    return out;
}

std::expected<void, SliceWithId> SliceWithId::value_extend(SliceWithId other) {
    auto* a = std::get_if<SliceRange>(&values);
    const auto* b = std::get_if<SliceRange>(&other.values);
    if (!a || !b || id.peer != other.id.peer) {
        return std::unexpected(std::move(other));
    }
    const auto len = static_cast<std::int64_t>(a->atom_len());
    if (static_cast<std::int64_t>(id.counter) + len != other.id.counter ||
        static_cast<std::int64_t>(id.lamport) + len != static_cast<std::int64_t>(other.id.lamport) ||
        a->end != b->start) {
        return std::unexpected(std::move(other));
    }
    a->end = b->end;
    return {};
}

} // namespace kivo
