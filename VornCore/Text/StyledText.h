#pragma once

// Styled text: a QString (UTF-16, so offsets are the positions the rest of
// the system uses) plus attribute runs. Shared by the Markdown engine, marks
// and the editor; the attribute keys are plain strings ("vorn.*" and the
// presentation keys), the values QVariants.
//
// Invariant: the runs cover the string exactly, in order, none is empty, and
// no two neighbours carry equal attributes. So the run holding a position is
// its maximal effective range. Each run stores where it ends, so the run at
// a position is found by binary search and appends are constant time; an
// edit moves the ends of the runs after it.
//
// Ranges are clamped to the string; a look-up outside it finds no
// attributes. A plain value; not shared between threads while written.

#include "VornCore/Text/TextRange.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <iosfwd>
#include <vector>

namespace vorn {

class StyledText {
public:
    using Attributes = QVariantMap;

    struct Run {
        TextRange range;
        Attributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    StyledText() = default;
    explicit StyledText(QString string, const Attributes& attributes = {});

    const QString& string() const { return string_; }
    qsizetype length() const { return string_.size(); }
    bool isEmpty() const { return string_.isEmpty(); }

    // Replaces every attribute in the range.
    void setAttributes(const Attributes& attributes, TextRange range);
    void addAttribute(const QString& key, const QVariant& value, TextRange range);
    void addAttributes(const Attributes& attributes, TextRange range);
    void removeAttribute(const QString& key, TextRange range);

    // The attributes at a position and, when asked, the maximal range around
    // it with the same attributes (empty, at the clamped position, outside).
    Attributes attributes(qsizetype at, TextRange* effectiveRange = nullptr) const;
    // One key's value (invalid when absent) and the maximal range around the
    // position where that key has that value.
    QVariant attribute(const QString& key, qsizetype at, TextRange* effectiveRange = nullptr) const;
    // The longest range around the position, within `within`, over which the
    // key's value stays equal; empty when the position lies outside.
    TextRange effectiveRange(const QString& key, qsizetype at, TextRange within) const;

    // The runs meeting the range, clipped to it, in order.
    std::vector<Run> runs(TextRange range) const;
    std::vector<Run> runs() const { return runs({0, length()}); }
    void enumerateAttributes(TextRange range,
                             const std::function<void(const Attributes&, TextRange)>& body) const;
    // Maximal stretches of one key's value (invalid where absent), clipped to the range.
    void enumerateAttribute(const QString& key, TextRange range,
                            const std::function<void(const QVariant&, TextRange)>& body) const;

    // Plain text takes the attributes of the first replaced character; an
    // insertion takes those of the character before it (at the start: the
    // one after it; in an empty text: none).
    void replaceCharacters(TextRange range, const QString& text);
    void replaceCharacters(TextRange range, const StyledText& text);
    void append(const StyledText& text);
    void append(const QString& text, const Attributes& attributes);
    StyledText substring(TextRange range) const;

    // "text{key=value;...}" per run, for test failures.
    QString debugDescription() const;

    friend bool operator==(const StyledText&, const StyledText&) = default;

private:
    struct Span {
        qsizetype end;
        Attributes attributes;
        friend bool operator==(const Span&, const Span&) = default;
    };

    TextRange clamped(TextRange range) const;
    std::size_t spanIndex(qsizetype position) const;
    qsizetype spanStart(std::size_t i) const { return i == 0 ? 0 : spans_[i - 1].end; }
    // Index of the span that starts at `position`, splitting one if needed.
    std::size_t splitAt(qsizetype position);
    // Merges equal neighbours among spans [from - 1, to + 1).
    void coalesce(std::size_t from, std::size_t to);
    template <typename F>
    void modify(TextRange range, F&& change);

    QString string_;
    std::vector<Span> spans_;
};

void PrintTo(const StyledText& text, std::ostream* os);

} // namespace vorn
