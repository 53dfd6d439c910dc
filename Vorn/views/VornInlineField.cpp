#include "Vorn/views/VornInlineField.h"

namespace vorn {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

void restyle(QLineEdit& field, const ThemeProtocol& theme) {
    field.setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 10px; padding: 8px 10px; selection-background-color: %4; }"
                       "QLineEdit:focus { border: 1px solid %5; }")
            .arg(rgba(theme.nodeBgColor), rgba(theme.nodeTitleTextColor), rgba(theme.nodeBorderColor),
                 rgba(withOpacity(theme.brandAccent, 0.3)), rgba(theme.brandAccent)));
    QPalette palette = field.palette();
    palette.setColor(QPalette::PlaceholderText, theme.mutedTextColor);
    palette.setColor(QPalette::Text, theme.nodeTitleTextColor);
    field.setPalette(palette);
}

} // namespace

void applyVornInlineField(QLineEdit& field, ThemeManager& theme) {
    field.setFrame(false);
    field.setFont(bodyFont());
    restyle(field, theme.selectedTheme());
    QObject::connect(&theme, &ThemeManager::selectedThemeChanged, &field,
                     [&field, &theme] { restyle(field, theme.selectedTheme()); });
}

} // namespace vorn
