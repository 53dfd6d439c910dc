#include "VornCore/Markdown/MarkdownStyler.h"

#include <QFontDatabase>
#include <atomic>

namespace vorn {

namespace {

std::atomic<bool> gDark{false};

QFont serif(double size, QFont::Weight weight) {
    QFont f(QStringLiteral("serif"));
    f.setStyleHint(QFont::Serif);
    f.setPointSizeF(size);
    f.setWeight(weight);
    return f;
}

QFont mono(double size, QFont::Weight weight) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(size);
    f.setWeight(weight);
    return f;
}

ParagraphStyle style(double spacing, double indent, double tail = 0) {
    return ParagraphStyle{spacing, indent, indent, tail};
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

MarkdownStyler::MarkdownStyler() = default;

MarkdownStyler& MarkdownStyler::shared() {
    static MarkdownStyler instance;
    return instance;
}

void MarkdownStyler::setDarkAppearance(bool dark) {
    gDark = dark;
}
bool MarkdownStyler::isDarkAppearance() {
    return gDark;
}

QColor MarkdownStyler::labelColor() {
    return gDark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}
QColor MarkdownStyler::secondaryLabelColor() {
    return gDark ? QColor::fromRgbF(0.92f, 0.92f, 0.96f, 0.6f) : QColor::fromRgbF(0.24f, 0.24f, 0.26f, 0.6f);
}
QColor MarkdownStyler::tertiaryLabelColor() {
    return gDark ? QColor::fromRgbF(0.92f, 0.92f, 0.96f, 0.3f) : QColor::fromRgbF(0.24f, 0.24f, 0.26f, 0.3f);
}
QColor MarkdownStyler::tertiarySystemGroupedBackgroundColor() {
    return gDark ? QColor::fromRgbF(0.17f, 0.17f, 0.18f) : QColor::fromRgbF(0.95f, 0.95f, 0.97f);
}

QFont MarkdownStyler::cached(int slot, QFont (*make)()) {
    if (!fonts_[slot])
        fonts_[slot] = make();
    return *fonts_[slot];
}

QFont MarkdownStyler::h1Font() {
    return cached(0, [] { return serif(34, QFont::Bold); });
}
QFont MarkdownStyler::h2Font() {
    return cached(1, [] { return serif(28, QFont::DemiBold); });
}
QFont MarkdownStyler::h3Font() {
    return cached(2, [] { return serif(22, QFont::DemiBold); });
}
QFont MarkdownStyler::h4Font() {
    return cached(3, [] { return serif(20, QFont::DemiBold); });
}
QFont MarkdownStyler::h5Font() {
    return cached(4, [] { return serif(18, QFont::DemiBold); });
}
QFont MarkdownStyler::h6Font() {
    return cached(5, [] { return serif(17, QFont::DemiBold); });
}
QFont MarkdownStyler::bodyFont() {
    return cached(6, [] { return serif(17, QFont::Normal); });
}
QFont MarkdownStyler::quoteFont() {
    return cached(7, [] {
        QFont f = serif(17, QFont::Normal);
        f.setItalic(true);
        return f;
    });
}
QFont MarkdownStyler::codeFont() {
    return cached(8, [] { return mono(15, QFont::Normal); });
}
QFont MarkdownStyler::sourceFont() {
    return cached(9, [] { return mono(15, QFont::Normal); });
}
QFont MarkdownStyler::sourceH1Font() {
    return cached(10, [] { return mono(24, QFont::Bold); });
}
QFont MarkdownStyler::sourceH2Font() {
    return cached(11, [] { return mono(20, QFont::DemiBold); });
}
QFont MarkdownStyler::sourceH3Font() {
    return cached(12, [] { return mono(17, QFont::DemiBold); });
}

QColor MarkdownStyler::textColor() const {
    return overridenTextColor.value_or(labelColor());
}
QColor MarkdownStyler::syntaxColor() const {
    return overridenSyntaxColor.value_or(secondaryLabelColor());
}
QColor MarkdownStyler::linkColor() const {
    if (overridenLinkColor)
        return *overridenLinkColor;
    return vermillionColor();
}
QColor MarkdownStyler::vermillionColor() const {
    return overridenSyntaxColor.value_or(QColor::fromRgbF(0.89f, 0.26f, 0.2f, 1.0f));
}

void MarkdownStyler::updateColors(const QColor& text, const QColor& syntax, const QColor& link) {
    overridenTextColor = text;
    overridenSyntaxColor = syntax;
    overridenLinkColor = link;
}

QColor MarkdownStyler::inlineCodeFill() const {
    return withAlpha(labelColor(), 0.08);
}
QColor MarkdownStyler::codeBlockFill() const {
    return withAlpha(labelColor(), 0.05);
}

QFont MarkdownStyler::bodyFontForMode(EditorMode mode) {
    return mode == EditorMode::source ? sourceFont() : bodyFont();
}

AttributeDictionary MarkdownStyler::writerDictionary(const QFont& font, const ParagraphStyle& ps) const {
    return {{PlatformKey::font, font},
            {PlatformKey::foregroundColor, textColor()},
            {PlatformKey::paragraphStyle, QVariant::fromValue(ps)}};
}

AttributeDictionary MarkdownStyler::baseAttributesForMode(EditorMode mode) {
    return writerDictionary(mode == EditorMode::source ? sourceFont() : bodyFont(), style(5, 0));
}

ParagraphStyle MarkdownStyler::codeBlockParagraphStyle() const {
    return style(3, 14, -14);
}
ParagraphStyle MarkdownStyler::baseParagraphStyle() const {
    return style(5, 0);
}
ParagraphStyle MarkdownStyler::quoteParagraphStyle() const {
    return style(5, 20);
}
ParagraphStyle MarkdownStyler::listParagraphStyle() const {
    return style(5, listMarkerWidth);
}
ParagraphStyle MarkdownStyler::listParagraphStyle(int depth) const {
    return style(5, listMarkerWidth + listNestingStep * std::max(depth, 0));
}
ParagraphStyle MarkdownStyler::sourceParagraphStyle() const {
    return style(5, 0);
}

AttributeDictionary MarkdownStyler::baseAttributes() {
    return baseAttributesForMode(EditorMode::writer);
}

AttributeDictionary MarkdownStyler::h1Attributes(EditorMode mode) {
    if (mode == EditorMode::source)
        return writerDictionary(sourceFont(), style(5, 0));
    return writerDictionary(h1Font(), style(5, 0));
}

#define VORN_HEADING_ATTRIBUTES(N)                                                                           \
    AttributeDictionary MarkdownStyler::h##N##Attributes(EditorMode mode) {                                  \
        if (mode == EditorMode::source)                                                                      \
            return baseAttributesForMode(EditorMode::source);                                                \
        return writerDictionary(h##N##Font(), style(5, 0));                                                  \
    }
VORN_HEADING_ATTRIBUTES(2)
VORN_HEADING_ATTRIBUTES(3)
VORN_HEADING_ATTRIBUTES(4)
VORN_HEADING_ATTRIBUTES(5)
VORN_HEADING_ATTRIBUTES(6)
#undef VORN_HEADING_ATTRIBUTES

AttributeDictionary MarkdownStyler::quoteAttributes(EditorMode mode) {
    if (mode == EditorMode::source)
        return baseAttributesForMode(EditorMode::source);
    return writerDictionary(quoteFont(), style(5, 20));
}

AttributeDictionary MarkdownStyler::listAttributes(EditorMode mode) {
    if (mode == EditorMode::source)
        return baseAttributesForMode(EditorMode::source);
    return writerDictionary(bodyFont(), style(5, 26));
}

AttributeDictionary MarkdownStyler::codeAttributes(EditorMode mode) {
    if (mode == EditorMode::source)
        return baseAttributesForMode(EditorMode::source);
    return {{PlatformKey::font, codeFont()},
            {PlatformKey::foregroundColor, textColor()},
            {PlatformKey::backgroundColor, inlineCodeFill()}};
}

AttributeDictionary MarkdownStyler::codeBlockAttributes() {
    return {{PlatformKey::font, codeFont()},
            {PlatformKey::foregroundColor, textColor()},
            {PlatformKey::backgroundColor, tertiarySystemGroupedBackgroundColor()}};
}

AttributeDictionary MarkdownStyler::taskListAttributes() {
    return {{PlatformKey::font, bodyFont()}, {PlatformKey::foregroundColor, secondaryLabelColor()}};
}

AttributeDictionary MarkdownStyler::syntaxAttributes() {
    return {{PlatformKey::foregroundColor, tertiaryLabelColor()}};
}

} // namespace vorn
