#pragma once

// The styled text the Markdown engine builds and reads: a QString (UTF-16) with
// attribute runs. Runs cover the text without gaps, are never empty and
// adjacent runs always differ, so an effective range is also the longest one.
// A value type; not thread-safe while being changed. The engine builds and
// reads styled text in this form (run look-ups are logarithmic, appends
// constant) and converts to and from the shared StyledText at its edges.

#include "VornCore/MarkdownAttributeKeys.h"
#include "VornCore/Text/StyledText.h"
#include "VornCore/Text/TextRange.h"

#include <QString>
#include <functional>
#include <vector>

namespace vorn {

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const QString& text, const AttributeDictionary& attributes = {});

    const QString& string() const { return text_; }
    qsizetype length() const { return text_.size(); }
    bool isEmpty() const { return text_.isEmpty(); }

    // Attributes at index (0 <= index < length); effective receives the run's range.
    AttributeDictionary attributes(qsizetype index, TextRange* effective = nullptr) const;
    QVariant attribute(const QString& key, qsizetype index) const;
    // The longest range around index, within `within`, over which key's value stays equal.
    TextRange effectiveRange(const QString& key, qsizetype index, TextRange within) const;

    void setAttributes(const AttributeDictionary& attributes, TextRange range);
    void addAttributes(const AttributeDictionary& attributes, TextRange range);
    void addAttribute(const QString& key, const QVariant& value, TextRange range);
    void removeAttribute(const QString& key, TextRange range);

    void append(const QString& text, const AttributeDictionary& attributes);
    void append(const AttributedString& other);
    // A plain string takes the attributes of the first replaced character (or the one before).
    void replaceCharacters(TextRange range, const QString& text);
    void replaceCharacters(TextRange range, const AttributedString& text);
    AttributedString substring(TextRange range) const;

    // Runs intersecting range, clipped to it, in text order.
    void enumerateRuns(TextRange range,
                       const std::function<void(const AttributeDictionary&, TextRange)>& fn) const;
    // Runs of one key's value (absent counts as a value), clipped to range.
    void enumerateAttribute(const QString& key, TextRange range,
                            const std::function<void(const QVariant&, TextRange)>& fn) const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    struct Run {
        qsizetype end;
        AttributeDictionary attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };
    size_t runIndex(qsizetype index) const;
    qsizetype runStart(size_t i) const { return i == 0 ? 0 : runs_[i - 1].end; }
    // Splits so that a run boundary lies at pos; returns the index of the run starting at pos.
    size_t splitAt(qsizetype pos);
    void coalesce(size_t from, size_t to);
    template <typename F>
    void modify(TextRange range, F&& f);

    QString text_;
    std::vector<Run> runs_;
};

// Conversions to and from the shared styled-text type (O(n log n) and O(n) in runs).
StyledText toStyledText(const AttributedString& text);
AttributedString fromStyledText(const StyledText& text);

} // namespace vorn
