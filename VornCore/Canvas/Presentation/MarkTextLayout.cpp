#include "VornCore/Canvas/Presentation/MarkTextLayout.h"

#include "VornCore/Canvas/Presentation/MarkRichText.h"
#include "VornCore/Document/NodeTitleFont.h"
#include "VornCore/Text/TextAttributeKeys.h"

#include <QHash>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <mutex>

namespace vorn::MarkTextLayout {

namespace {

struct SizeKey {
    QString text;
    std::vector<MarkTextRun> runs;
    std::optional<double> width;
    QString fontName;
    double fontSize = 0;
    friend bool operator==(const SizeKey&, const SizeKey&) = default;
};

size_t qHash(const SizeKey& key, size_t seed = 0) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.text);
    for (const MarkTextRun& run : key.runs) {
        seed = combine(seed, run.location);
        seed = combine(seed, run.length);
        for (MarkTextStyle s : run.styles)
            seed = combine(seed, static_cast<int>(s));
    }
    seed = combine(seed, key.width ? *key.width : -1.0);
    seed = combine(seed, key.fontName);
    return combine(seed, key.fontSize);
}

struct Cache {
    std::mutex mutex;
    QHash<SizeKey, Size> sizes;
    int measurements = 0;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

// The wrapped size of styled text on the 72-dpi measurement device.
Size measure(const StyledText& text, double wrapWidth) {
    QList<QTextLayout::FormatRange> formats;
    QFont base;
    bool haveBase = false;
    for (const StyledText::Run& run : text.runs()) {
        const QVariant font = run.attributes.value(TextAttributeKeys::font);
        QTextCharFormat format;
        if (font.isValid()) {
            format.setFont(font.value<QFont>());
            if (!haveBase) {
                base = font.value<QFont>();
                haveBase = true;
            }
        }
        formats.append({static_cast<int>(run.range.location), static_cast<int>(run.range.length), format});
    }
    // Paragraph breaks end lines, as they do for the text system the sizes
    // were first measured with; the replacement keeps UTF-16 offsets.
    QString string = text.string();
    string.replace(QLatin1Char('\n'), QChar::LineSeparator);
    string.replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextLayout layout(string, base, const_cast<QPaintDevice*>(NodeTitleFont::measurementDevice()));
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    double width = 0;
    bool wrapped = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrapWidth);
        line.setPosition({0, height});
        height += line.height() + std::max(0.0, line.leading());
        width = std::max(width, line.naturalTextWidth());
        const int end = line.textStart() + line.textLength();
        if (end < string.size() && string[end - 1] != QChar::LineSeparator)
            wrapped = true;
    }
    layout.endLayout();
    // Text broken by wrapping fills its line fragments: it is as wide as the wrap width.
    if (wrapped)
        width = wrapWidth;
    return {width, height};
}

} // namespace

QFont uiFont(double zoomScale, double fontSize) {
    QFont font = NodeTitleFont::font(zoomScale * fontSize, fontSize);
    font.setBold(false);
    return font;
}

double wrapWidthWorld(const Mark& mark) {
    return std::max(mark.width.value_or(maxNaturalWidthWorld), minWidthWorld);
}

std::optional<Rect> worldBounds(const Mark& mark) {
    if (mark.kind != MarkKind::text || !mark.position)
        return std::nullopt;
    const double wrap = wrapWidthWorld(mark);
    const QFont font = uiFont(1, mark.fontSize);
    const SizeKey key{mark.text.value_or(QString()), mark.textRuns.value_or(std::vector<MarkTextRun>{}),
                      mark.width, font.family(), mark.fontSize};

    Cache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (auto it = c.sizes.constFind(key); it != c.sizes.constEnd())
            return Rect{*mark.position, *it};
    }

    StyledText text = MarkRichText::attributedText(mark, font, QColor(Qt::black), QColor(Qt::transparent));
    if (text.isEmpty())
        text = StyledText(QStringLiteral(" "), {{TextAttributeKeys::font, font}});
    const Size measured = measure(text, wrap);
    const double width = mark.width ? *mark.width : std::min(std::ceil(measured.width), wrap);
    const double height = std::ceil(measured.height);
    const Size size{std::max(width, minWidthWorld), std::max(height, mark.fontSize * 1.35)};

    {
        std::lock_guard lock(c.mutex);
        if (static_cast<std::size_t>(c.sizes.size()) >= cacheLimit)
            c.sizes.clear();
        c.sizes.insert(key, size);
        ++c.measurements;
    }
    return Rect{*mark.position, size};
}

int measurementCount() {
    std::lock_guard lock(cache().mutex);
    return cache().measurements;
}

std::size_t cachedEntryCount() {
    std::lock_guard lock(cache().mutex);
    return static_cast<std::size_t>(cache().sizes.size());
}

void resetMeasurements() {
    std::lock_guard lock(cache().mutex);
    cache().sizes.clear();
    cache().measurements = 0;
}

} // namespace vorn::MarkTextLayout
