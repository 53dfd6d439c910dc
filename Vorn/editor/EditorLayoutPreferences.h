#pragma once

// How the note editor panel is shown (floating, docked, full screen), how
// wide the docked panel is and how large the floating one, per device, in
// the preference store; and the two size rules the panel applies while the
// user drags its divider or its resize corner.
//
// Keys: "editor.presentation.<device>" (the raw value), "editor.dockedWidth.
// <device>" (a number) and "editor.floatingSize.<device>" (two numbers: width,
// height). The desktop store keeps no value types, so a number written as
// text reads back as that number. A value is written only when it changed.
// GUI thread only.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QSettings;

namespace vorn {

enum class EditorPresentation { floating, docked, fullScreen };
QString rawValue(EditorPresentation presentation);
std::optional<EditorPresentation> editorPresentationFromRawValue(const QString& raw);

class EditorLayoutPreferences : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultDockedWidth = 600;
    inline static const QString presentationKeyPrefix = QStringLiteral("editor.presentation.");
    inline static const QString dockedWidthKeyPrefix = QStringLiteral("editor.dockedWidth.");
    inline static const QString floatingSizeKeyPrefix = QStringLiteral("editor.floatingSize.");

    // `settings` is not owned and must outlive the preferences.
    EditorLayoutPreferences(QSettings& settings, QString deviceKey, bool prefersDocked,
                            QObject* parent = nullptr);

    EditorPresentation preferredPresentation() const { return presentation_; }
    double dockedWidth() const { return dockedWidth_; }
    QSizeF floatingSize() const { return floatingSize_; }
    void setPreferredPresentation(EditorPresentation presentation);
    void setDockedWidth(double width);
    void setFloatingSize(QSizeF size);

    static double clampedDockedWidth(double translation, double width, double containerWidth);
    static QRectF clampedFloatingFrame(QPointF translation, QRectF frame, QRectF bounds);

signals:
    void preferredPresentationChanged();
    void dockedWidthChanged();
    void floatingSizeChanged();

private:
    QSettings& settings_;
    QString deviceKey_;
    EditorPresentation presentation_;
    double dockedWidth_ = defaultDockedWidth;
    QSizeF floatingSize_{600, 750};
};

} // namespace vorn
