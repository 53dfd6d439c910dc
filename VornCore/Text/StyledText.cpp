#include "VornCore/Text/StyledText.h"

#include <QStringList>
#include <algorithm>
#include <optional>
#include <ostream>

namespace vorn {

StyledText::StyledText(QString string, const Attributes& attributes) : string_(std::move(string)) {
    if (!string_.isEmpty())
        spans_.push_back({string_.size(), attributes});
}

TextRange StyledText::clamped(TextRange range) const {
    const qsizetype lo = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype hi = std::clamp<qsizetype>(range.end(), lo, length());
    return {lo, hi - lo};
}

std::size_t StyledText::spanIndex(qsizetype position) const {
    const auto it = std::upper_bound(spans_.begin(), spans_.end(), position,
                                     [](qsizetype p, const Span& s) { return p < s.end; });
    return std::size_t(it - spans_.begin());
}

std::size_t StyledText::splitAt(qsizetype position) {
    if (position >= length())
        return spans_.size();
    const std::size_t i = spanIndex(position);
    if (spanStart(i) == position)
        return i;
    Span head{position, spans_[i].attributes};
    spans_.insert(spans_.begin() + std::ptrdiff_t(i), std::move(head));
    return i + 1;
}

void StyledText::coalesce(std::size_t from, std::size_t to) {
    from = from > 0 ? from - 1 : 0;
    to = std::min(to + 1, spans_.size());
    std::size_t out = from;
    for (std::size_t i = from; i < to; ++i) {
        if (out > from && spans_[out - 1].attributes == spans_[i].attributes)
            spans_[out - 1].end = spans_[i].end;
        else if (out != i)
            spans_[out++] = std::move(spans_[i]);
        else
            ++out;
    }
    spans_.erase(spans_.begin() + std::ptrdiff_t(out), spans_.begin() + std::ptrdiff_t(to));
}

template <typename F>
void StyledText::modify(TextRange range, F&& change) {
    range = clamped(range);
    if (range.isEmpty())
        return;
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end());
    for (std::size_t i = first; i < last; ++i)
        change(spans_[i].attributes);
    coalesce(first, last);
}

void StyledText::setAttributes(const Attributes& attributes, TextRange range) {
    modify(range, [&](Attributes& a) { a = attributes; });
}

void StyledText::addAttribute(const QString& key, const QVariant& value, TextRange range) {
    modify(range, [&](Attributes& a) { a.insert(key, value); });
}

void StyledText::addAttributes(const Attributes& attributes, TextRange range) {
    modify(range, [&](Attributes& a) {
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            a.insert(it.key(), it.value());
    });
}

void StyledText::removeAttribute(const QString& key, TextRange range) {
    modify(range, [&](Attributes& a) { a.remove(key); });
}

StyledText::Attributes StyledText::attributes(qsizetype at, TextRange* effectiveRange) const {
    if (at < 0 || at >= length()) {
        if (effectiveRange)
            *effectiveRange = {std::clamp<qsizetype>(at, 0, length()), 0};
        return {};
    }
    const std::size_t i = spanIndex(at);
    if (effectiveRange)
        *effectiveRange = {spanStart(i), spans_[i].end - spanStart(i)};
    return spans_[i].attributes;
}

QVariant StyledText::attribute(const QString& key, qsizetype at, TextRange* effectiveRange) const {
    if (effectiveRange)
        *effectiveRange = this->effectiveRange(key, at, {0, length()});
    if (at < 0 || at >= length())
        return {};
    return spans_[spanIndex(at)].attributes.value(key);
}

TextRange StyledText::effectiveRange(const QString& key, qsizetype at, TextRange within) const {
    within = clamped(within);
    if (!within.contains(at))
        return {std::clamp<qsizetype>(at, 0, length()), 0};
    const std::size_t i = spanIndex(at);
    const QVariant value = spans_[i].attributes.value(key);
    std::size_t lo = i, hi = i;
    while (lo > 0 && spanStart(lo) > within.location && spans_[lo - 1].attributes.value(key) == value)
        --lo;
    while (hi + 1 < spans_.size() && spans_[hi].end < within.end() &&
           spans_[hi + 1].attributes.value(key) == value)
        ++hi;
    const qsizetype start = std::max(spanStart(lo), within.location);
    const qsizetype end = std::min(spans_[hi].end, within.end());
    return {start, end - start};
}

std::vector<StyledText::Run> StyledText::runs(TextRange range) const {
    std::vector<Run> out;
    enumerateAttributes(range, [&](const Attributes& a, TextRange r) { out.push_back({r, a}); });
    return out;
}

void StyledText::enumerateAttributes(TextRange range,
                                     const std::function<void(const Attributes&, TextRange)>& body) const {
    range = clamped(range);
    if (range.isEmpty())
        return;
    for (std::size_t i = spanIndex(range.location); i < spans_.size() && spanStart(i) < range.end(); ++i) {
        const qsizetype lo = std::max(spanStart(i), range.location);
        const qsizetype hi = std::min(spans_[i].end, range.end());
        body(spans_[i].attributes, {lo, hi - lo});
    }
}

void StyledText::enumerateAttribute(const QString& key, TextRange range,
                                    const std::function<void(const QVariant&, TextRange)>& body) const {
    std::optional<std::pair<QVariant, TextRange>> pending;
    enumerateAttributes(range, [&](const Attributes& a, TextRange r) {
        const QVariant value = a.value(key);
        if (pending && pending->first == value) {
            pending->second.length += r.length;
            return;
        }
        if (pending)
            body(pending->first, pending->second);
        pending.emplace(value, r);
    });
    if (pending)
        body(pending->first, pending->second);
}

void StyledText::replaceCharacters(TextRange range, const QString& text) {
    range = clamped(range);
    Attributes inherited;
    if (!range.isEmpty())
        inherited = attributes(range.location);
    else if (range.location > 0)
        inherited = attributes(range.location - 1);
    else if (range.location < length())
        inherited = attributes(range.location);
    replaceCharacters(range, StyledText(text, inherited));
}

void StyledText::replaceCharacters(TextRange range, const StyledText& text) {
    range = clamped(range);
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end());
    const qsizetype delta = text.length() - range.length;
    spans_.erase(spans_.begin() + std::ptrdiff_t(first), spans_.begin() + std::ptrdiff_t(last));
    for (std::size_t i = first; i < spans_.size(); ++i)
        spans_[i].end += delta;
    std::vector<Span> inserted = text.spans_;
    for (Span& s : inserted)
        s.end += range.location;
    spans_.insert(spans_.begin() + std::ptrdiff_t(first), std::make_move_iterator(inserted.begin()),
                  std::make_move_iterator(inserted.end()));
    string_.replace(range.location, range.length, text.string_);
    coalesce(first, first + text.spans_.size());
}

void StyledText::append(const StyledText& text) {
    // replaceCharacters at the end, without its splits and shifts.
    const qsizetype base = length();
    const std::size_t first = spans_.size();
    spans_.reserve(first + text.spans_.size());
    for (const Span& s : text.spans_)
        spans_.push_back({s.end + base, s.attributes});
    string_.append(text.string_);
    coalesce(first, first + text.spans_.size());
}

void StyledText::append(const QString& text, const Attributes& attributes) {
    if (text.isEmpty())
        return;
    string_.append(text);
    if (!spans_.empty() && spans_.back().attributes == attributes)
        spans_.back().end = string_.size();
    else
        spans_.push_back({string_.size(), attributes});
}

StyledText StyledText::substring(TextRange range) const {
    StyledText out;
    enumerateAttributes(
        range, [&](const Attributes& a, TextRange r) { out.append(string_.mid(r.location, r.length), a); });
    return out;
}

QString StyledText::debugDescription() const {
    QString out;
    for (const Run& run : runs()) {
        out += string_.mid(run.range.location, run.range.length) + QLatin1Char('{');
        QStringList parts;
        for (auto it = run.attributes.begin(); it != run.attributes.end(); ++it)
            parts << it.key() + QLatin1Char('=') + it.value().toString();
        out += parts.join(QLatin1Char(';')) + QLatin1Char('}');
    }
    return out;
}

void PrintTo(const StyledText& text, std::ostream* os) {
    *os << text.debugDescription().toStdString();
}

} // namespace vorn
