#pragma once

// Styled text: a QString (UTF-16, so offsets are the positions the rest of
// the system uses) plus attribute runs. Shared by the Markdown engine, marks
// and the editor; the attribute keys are plain strings ("vorn.*" and the
// presentation keys), the values QVariants.
//
// Invariant: the runs cover the string exactly, in order, none is empty, and
// no two neighbours carry equal attributes. So the run holding a position is
// its maximal effective range. Ranges passed in must lie inside the string
// (asserted). A plain value; not shared between threads while written.

#include "VornCore/Text/TextRange.h"

#include <QString>
#include <QVariantMap>
#include <functional>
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

    // The attributes at a position (0 <= at < length) and, when asked, the
    // maximal range around it with the same attributes.
    Attributes attributes(qsizetype at, TextRange* effectiveRange = nullptr) const;
    // One key's value (invalid when absent) and the maximal range around the
    // position where that key has that value.
    QVariant attribute(const QString& key, qsizetype at, TextRange* effectiveRange = nullptr) const;

    // The runs meeting the range, clipped to it, in order.
    std::vector<Run> runs(TextRange range) const;
    std::vector<Run> runs() const { return runs({0, length()}); }
    void enumerateAttributes(TextRange range,
                             const std::function<void(const Attributes&, TextRange)>& body) const;
    // Maximal stretches of one key's value (invalid where absent), clipped to the range.
    void enumerateAttribute(const QString& key, TextRange range,
                            const std::function<void(const QVariant&, TextRange)>& body) const;

    // Inserted plain text takes the attributes of the character before it
    // (at the start: the one after it; in an empty text: none).
    void replaceCharacters(TextRange range, const QString& text);
    void replaceCharacters(TextRange range, const StyledText& text);
    void append(const StyledText& text) { replaceCharacters({length(), 0}, text); }
    StyledText substring(TextRange range) const;

    // "text{key=value;...}" per run, for test failures.
    QString debugDescription() const;

    friend bool operator==(const StyledText&, const StyledText&) = default;

private:
    struct Span {
        qsizetype length;
        Attributes attributes;
        friend bool operator==(const Span&, const Span&) = default;
    };

    // Index of the span that starts at `position`, splitting one if needed.
    std::size_t splitAt(qsizetype position);
    void coalesce();
    void modify(TextRange range, const std::function<void(Attributes&)>& change);
    void checkInvariant() const;

    QString string_;
    std::vector<Span> spans_;
};

void PrintTo(const StyledText& text, std::ostream* os);

} // namespace vorn
