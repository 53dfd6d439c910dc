#pragma once

// The editing mode of the whole application (writer or source), published to
// the views that show or change it and kept in the preference store under
// "editorMode" ("writer" or "source"; anything else reads as writer and stays
// stored until the next assignment). Every assignment, also of the mode
// already held, notifies and stores. GUI thread only.

#include "VornCore/Markdown/EditorMode.h"

#include <QObject>
#include <QString>

class QSettings;

namespace vorn {

class EditorModeManager : public QObject {
    Q_OBJECT
public:
    inline static const QString userDefaultsKey = QStringLiteral("editorMode");

    // Reads the stored mode from `settings` (not owned; it must outlive the
    // manager). Nothing is written here.
    explicit EditorModeManager(QSettings& settings, QObject* parent = nullptr);

    EditorMode currentMode() const { return currentMode_; }
    void setCurrentMode(EditorMode mode);
    void toggleMode();

signals:
    void currentModeChanged(EditorMode mode);

private:
    void saveCurrentMode();

    QSettings& settings_;
    EditorMode currentMode_ = EditorMode::writer;
};

} // namespace vorn
