#include "VornCore/Text/StyledText.h"

#include <cassert>
#include <ostream>

namespace vorn {

StyledText::StyledText(QString string, const Attributes& attributes) : string_(std::move(string)) {
    if (!string_.isEmpty())
        spans_.push_back({string_.size(), attributes});
}

std::size_t StyledText::splitAt(qsizetype position) {
    assert(position >= 0 && position <= length());
    qsizetype start = 0;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        if (start == position)
            return i;
        const qsizetype end = start + spans_[i].length;
        if (position < end) {
            Span tail{end - position, spans_[i].attributes};
            spans_[i].length = position - start;
            spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start = end;
    }
    return spans_.size();
}

void StyledText::coalesce() {
    std::vector<Span> out;
    out.reserve(spans_.size());
    for (Span& s : spans_) {
        if (s.length == 0)
            continue;
        if (!out.empty() && out.back().attributes == s.attributes)
            out.back().length += s.length;
        else
            out.push_back(std::move(s));
    }
    spans_ = std::move(out);
    checkInvariant();
}

void StyledText::checkInvariant() const {
#ifndef NDEBUG
    qsizetype total = 0;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        assert(spans_[i].length > 0);
        assert(i == 0 || spans_[i - 1].attributes != spans_[i].attributes);
        total += spans_[i].length;
    }
    assert(total == length());
#endif
}

void StyledText::modify(TextRange range, const std::function<void(Attributes&)>& change) {
    assert(range.location >= 0 && range.length >= 0 && range.end() <= length());
    if (range.isEmpty())
        return;
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end());
    for (std::size_t i = first; i < last; ++i)
        change(spans_[i].attributes);
    coalesce();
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
    assert(at >= 0 && at < length());
    qsizetype start = 0;
    for (const Span& s : spans_) {
        if (at < start + s.length) {
            if (effectiveRange)
                *effectiveRange = {start, s.length};
            return s.attributes;
        }
        start += s.length;
    }
    if (effectiveRange)
        *effectiveRange = {};
    return {};
}

QVariant StyledText::attribute(const QString& key, qsizetype at, TextRange* effectiveRange) const {
    assert(at >= 0 && at < length());
    std::vector<std::pair<TextRange, QVariant>> values;
    qsizetype start = 0;
    std::size_t hit = 0;
    for (const Span& s : spans_) {
        if (at >= start && at < start + s.length)
            hit = values.size();
        values.push_back({{start, s.length}, s.attributes.value(key)});
        start += s.length;
    }
    if (values.empty())
        return {};
    const QVariant value = values[hit].second;
    if (effectiveRange) {
        std::size_t lo = hit;
        std::size_t hi = hit;
        while (lo > 0 && values[lo - 1].second == value)
            --lo;
        while (hi + 1 < values.size() && values[hi + 1].second == value)
            ++hi;
        *effectiveRange = {values[lo].first.location, values[hi].first.end() - values[lo].first.location};
    }
    return value;
}

std::vector<StyledText::Run> StyledText::runs(TextRange range) const {
    assert(range.location >= 0 && range.length >= 0 && range.end() <= length());
    std::vector<Run> out;
    qsizetype start = 0;
    for (const Span& s : spans_) {
        const qsizetype end = start + s.length;
        const qsizetype lo = std::max(start, range.location);
        const qsizetype hi = std::min(end, range.end());
        if (lo < hi)
            out.push_back({{lo, hi - lo}, s.attributes});
        start = end;
    }
    return out;
}

void StyledText::enumerateAttributes(TextRange range,
                                     const std::function<void(const Attributes&, TextRange)>& body) const {
    for (const Run& run : runs(range))
        body(run.attributes, run.range);
}

void StyledText::enumerateAttribute(const QString& key, TextRange range,
                                    const std::function<void(const QVariant&, TextRange)>& body) const {
    std::optional<std::pair<QVariant, TextRange>> pending;
    for (const Run& run : runs(range)) {
        const QVariant value = run.attributes.value(key);
        if (pending && pending->first == value) {
            pending->second.length += run.range.length;
            continue;
        }
        if (pending)
            body(pending->first, pending->second);
        pending.emplace(value, run.range);
    }
    if (pending)
        body(pending->first, pending->second);
}

void StyledText::replaceCharacters(TextRange range, const QString& text) {
    assert(range.location >= 0 && range.length >= 0 && range.end() <= length());
    Attributes inherited;
    if (range.location > 0)
        inherited = attributes(range.location - 1);
    else if (range.end() < length())
        inherited = attributes(range.end());
    replaceCharacters(range, StyledText(text, inherited));
}

void StyledText::replaceCharacters(TextRange range, const StyledText& text) {
    assert(range.location >= 0 && range.length >= 0 && range.end() <= length());
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end());
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(first),
                 spans_.begin() + static_cast<std::ptrdiff_t>(last));
    spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(first), text.spans_.begin(),
                  text.spans_.end());
    string_.replace(range.location, range.length, text.string_);
    coalesce();
}

StyledText StyledText::substring(TextRange range) const {
    StyledText out;
    out.string_ = string_.mid(range.location, range.length);
    for (const Run& run : runs(range))
        out.spans_.push_back({run.range.length, run.attributes});
    out.checkInvariant();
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
