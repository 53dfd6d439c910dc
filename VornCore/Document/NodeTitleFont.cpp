#include "VornCore/Document/NodeTitleFont.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <mutex>

namespace vorn::NodeTitleFont {

namespace {

QString squeezed(const QString& name) {
    QString out;
    for (QChar c : name)
        if (c != u' ' && c != u'-' && c != u'_')
            out += c.toLower();
    return out;
}

void registerFolder(const QString& path) {
    QDir dir(path);
    if (!dir.exists())
        return;
    for (const QString& file : dir.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(dir.filePath(file));
}

// The installed family matching a candidate: "SourceSerif4-Regular" names the
// family "Source Serif 4" (the part before the style suffix, spaces ignored).
QString resolveFamily() {
#ifdef VORN_FONT_DIR
    registerFolder(QStringLiteral(VORN_FONT_DIR));
#endif
    if (QCoreApplication::instance())
        registerFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    const QStringList families = QFontDatabase::families();
    for (const QString& candidate : candidates()) {
        QString wanted = squeezed(candidate);
        QString familyPart = squeezed(candidate.section(u'-', 0, 0));
        for (const QString& family : families) {
            QString f = squeezed(family);
            if (f == wanted || f == familyPart)
                return family;
        }
    }
    return {};
}

const QString& preferredFamily() {
    // The font database exists only with a GUI application; ask again once there is one.
    static const QString none;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return none;
    static std::once_flag once;
    static QString family;
    std::call_once(once, [] { family = resolveFamily(); });
    return family;
}

} // namespace

const QStringList& candidates() {
    static const QStringList names{QStringLiteral("SourceSerif4-Regular"),
                                   QStringLiteral("SourceSerif4Roman-Regular"),
                                   QStringLiteral("SourceSerif4")};
    return names;
}

bool hasPreferredFace() {
    return !preferredFamily().isEmpty();
}

QFont font(double size, double /*opticalSize*/) {
    QFont f;
    const QString& family = preferredFamily();
    if (!family.isEmpty()) {
        f = QFont(family);
    } else {
        f.setStyleHint(QFont::Serif);
        f.setFamilies({QStringLiteral("serif")});
    }
    f.setWeight(QFont::Bold);
    f.setPointSizeF(size > 0 ? size : 1);
    return f;
}

const QPaintDevice* measurementDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 dots per inch: one point is one pixel.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

} // namespace vorn::NodeTitleFont
