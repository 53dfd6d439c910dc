#include "VornCore/MarkdownAttributedString.h"

#include <algorithm>

namespace vorn {

AttributedString::AttributedString(const QString& text, const AttributeDictionary& attributes) : text_(text) {
    if (!text.isEmpty())
        runs_.push_back({text.size(), attributes});
}

size_t AttributedString::runIndex(qsizetype index) const {
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                                     [](qsizetype i, const Run& r) { return i < r.end; });
    return size_t(it - runs_.begin());
}

AttributeDictionary AttributedString::attributes(qsizetype index, TextRange* effective) const {
    if (index < 0 || index >= length()) {
        if (effective)
            *effective = {std::clamp<qsizetype>(index, 0, length()), 0};
        return {};
    }
    const size_t i = runIndex(index);
    if (effective)
        *effective = {runStart(i), runs_[i].end - runStart(i)};
    return runs_[i].attributes;
}

QVariant AttributedString::attribute(const QString& key, qsizetype index) const {
    if (index < 0 || index >= length())
        return {};
    return runs_[runIndex(index)].attributes.value(key);
}

TextRange AttributedString::effectiveRange(const QString& key, qsizetype index, TextRange within) const {
    const qsizetype lo = std::max<qsizetype>(within.location, 0);
    const qsizetype hi = std::min(within.end(), length());
    if (index < lo || index >= hi)
        return {index, 0};
    const size_t i = runIndex(index);
    const QVariant v = runs_[i].attributes.value(key);
    size_t a = i, b = i;
    while (a > 0 && runStart(a) > lo && runs_[a - 1].attributes.value(key) == v)
        --a;
    while (b + 1 < runs_.size() && runs_[b].end < hi && runs_[b + 1].attributes.value(key) == v)
        ++b;
    const qsizetype s = std::max(runStart(a), lo), e = std::min(runs_[b].end, hi);
    return {s, e - s};
}

size_t AttributedString::splitAt(qsizetype pos) {
    if (pos >= length())
        return runs_.size();
    const size_t i = runIndex(pos);
    if (runStart(i) == pos)
        return i;
    Run copy = runs_[i];
    runs_[i].end = pos;
    runs_.insert(runs_.begin() + qsizetype(i) + 1, copy);
    return i + 1;
}

void AttributedString::coalesce(size_t from, size_t to) {
    from = from > 0 ? from - 1 : 0;
    to = std::min(to + 1, runs_.size());
    std::vector<Run> merged;
    for (size_t i = from; i < to; ++i) {
        if (!merged.empty() && merged.back().attributes == runs_[i].attributes)
            merged.back().end = runs_[i].end;
        else
            merged.push_back(std::move(runs_[i]));
    }
    runs_.erase(runs_.begin() + qsizetype(from), runs_.begin() + qsizetype(to));
    runs_.insert(runs_.begin() + qsizetype(from), std::make_move_iterator(merged.begin()),
                 std::make_move_iterator(merged.end()));
}

template <typename F>
void AttributedString::modify(TextRange range, F&& f) {
    const qsizetype lo = std::max<qsizetype>(range.location, 0);
    const qsizetype hi = std::min(range.end(), length());
    if (lo >= hi)
        return;
    const size_t a = splitAt(lo);
    const size_t b = splitAt(hi);
    for (size_t i = a; i < b; ++i)
        f(runs_[i].attributes);
    coalesce(a, b);
}

void AttributedString::setAttributes(const AttributeDictionary& attributes, TextRange range) {
    modify(range, [&](AttributeDictionary& a) { a = attributes; });
}

void AttributedString::addAttributes(const AttributeDictionary& attributes, TextRange range) {
    modify(range, [&](AttributeDictionary& a) {
        for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
            a.insert(it.key(), it.value());
    });
}

void AttributedString::addAttribute(const QString& key, const QVariant& value, TextRange range) {
    modify(range, [&](AttributeDictionary& a) { a.insert(key, value); });
}

void AttributedString::removeAttribute(const QString& key, TextRange range) {
    modify(range, [&](AttributeDictionary& a) { a.remove(key); });
}

void AttributedString::append(const QString& text, const AttributeDictionary& attributes) {
    if (text.isEmpty())
        return;
    text_.append(text);
    if (!runs_.empty() && runs_.back().attributes == attributes)
        runs_.back().end = text_.size();
    else
        runs_.push_back({text_.size(), attributes});
}

void AttributedString::append(const AttributedString& other) {
    other.enumerateRuns({0, other.length()}, [&](const AttributeDictionary& a, TextRange r) {
        append(other.text_.mid(r.location, r.length), a);
    });
}

AttributedString AttributedString::substring(TextRange range) const {
    AttributedString out;
    enumerateRuns(range, [&](const AttributeDictionary& a, TextRange r) {
        out.append(text_.mid(r.location, r.length), a);
    });
    return out;
}

void AttributedString::replaceCharacters(TextRange range, const QString& text) {
    AttributeDictionary attrs;
    if (range.location < length())
        attrs = attributes(range.location);
    else if (range.location > 0)
        attrs = attributes(range.location - 1);
    replaceCharacters(range, AttributedString(text, attrs));
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& text) {
    const qsizetype lo = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype hi = std::clamp<qsizetype>(range.end(), lo, length());
    AttributedString out = substring({0, lo});
    out.append(text);
    out.append(substring({hi, length() - hi}));
    *this = std::move(out);
}

void AttributedString::enumerateRuns(
    TextRange range, const std::function<void(const AttributeDictionary&, TextRange)>& fn) const {
    const qsizetype lo = std::max<qsizetype>(range.location, 0);
    const qsizetype hi = std::min(range.end(), length());
    if (lo >= hi)
        return;
    for (size_t i = runIndex(lo); i < runs_.size() && runStart(i) < hi; ++i) {
        const qsizetype s = std::max(runStart(i), lo), e = std::min(runs_[i].end, hi);
        fn(runs_[i].attributes, {s, e - s});
    }
}

void AttributedString::enumerateAttribute(const QString& key, TextRange range,
                                          const std::function<void(const QVariant&, TextRange)>& fn) const {
    QVariant current;
    TextRange pending{range.location, 0};
    bool have = false;
    enumerateRuns(range, [&](const AttributeDictionary& a, TextRange r) {
        const QVariant v = a.value(key);
        if (have && v == current) {
            pending.length += r.length;
            return;
        }
        if (have)
            fn(current, pending);
        current = v;
        pending = r;
        have = true;
    });
    if (have)
        fn(current, pending);
}

namespace {

// Balanced merging keeps the shared type's per-append cost from adding up quadratically.
StyledText build(const AttributedString& text,
                 const std::vector<std::pair<TextRange, AttributeDictionary>>& runs, size_t lo, size_t hi) {
    if (hi - lo == 1)
        return StyledText(text.string().mid(runs[lo].first.location, runs[lo].first.length), runs[lo].second);
    const size_t mid = lo + (hi - lo) / 2;
    StyledText left = build(text, runs, lo, mid);
    left.append(build(text, runs, mid, hi));
    return left;
}

} // namespace

StyledText toStyledText(const AttributedString& text) {
    std::vector<std::pair<TextRange, AttributeDictionary>> runs;
    text.enumerateRuns({0, text.length()}, [&](const AttributeDictionary& a, TextRange r) {
        runs.push_back({r, a});
    });
    if (runs.empty())
        return StyledText();
    return build(text, runs, 0, runs.size());
}

AttributedString fromStyledText(const StyledText& text) {
    AttributedString out;
    for (const StyledText::Run& run : text.runs())
        out.append(text.string().mid(run.range.location, run.range.length), run.attributes);
    return out;
}

} // namespace vorn
