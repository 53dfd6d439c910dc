#pragma once

// The header row of the note editor panel: the note's title as an editable
// field with its folder path under it (EditorTitleHeader), the writer/source
// picker, the buttons that float, dock or expand the panel, and the close
// button. The row owns no model: the panel sets its values and receives the
// user's actions through the callbacks.
//
// The title field commits when it loses focus or on Return: the trimmed text
// is reported when it differs from the title; an empty field takes the title
// back. While the field has focus, a new title does not replace what is
// typed. Showing another note starts the field afresh. GUI thread only.

#include "Vorn/editor/EditorLayoutPreferences.h"

#include <QAbstractButton>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;

namespace vorn {

class EditorModeManager;
class ThemeManager;
class VornSegmentedControlView;

// One of the row's 30 × 30 symbol buttons.
class EditorHeaderButton final : public QAbstractButton {
    Q_OBJECT
public:
    EditorHeaderButton(QString symbol, const QString& label, QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }
    QColor color;
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    bool hovered_ = false;
};

class EditorTitleHeader final : public QWidget {
    Q_OBJECT
public:
    explicit EditorTitleHeader(QWidget* parent = nullptr);

    // A new note (another id) discards the draft.
    void setNote(const QUuid& noteID, const QString& title, const QString& path);
    std::function<void(const QString&)> onRename;
    void setColors(const QColor& text, const QColor& muted);

    QLineEdit& field() { return *field_; }
    QLabel& pathLabel() { return *path_; }
    // The path as the line shows it: its names joined by " / ".
    static QString displayedPath(const QString& path);
    void commit();

private:
    QLineEdit* field_;
    QLabel* path_;
    QUuid noteID_;
    QString title_;
};

class EditorHeaderControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonSize = 30;
    static constexpr int spacing = 4;

    EditorHeaderControls(EditorModeManager& modes, ThemeManager& theme, QWidget* parent = nullptr);

    struct Values {
        EditorPresentation presentation = EditorPresentation::floating;
        bool showsPresentationControls = true;
        QUuid noteID;
        QString title;
        QString folder;
    };
    void setValues(const Values& values);
    const Values& values() const { return values_; }

    std::function<void(const QString&)> rename;
    std::function<void(EditorPresentation)> setPresentation;
    std::function<void()> close;

    EditorTitleHeader& titleHeader() { return *title_; }
    VornSegmentedControlView& modePicker() { return *modePicker_; }
    // The buttons shown now, in row order (the presentation buttons, then close).
    std::vector<EditorHeaderButton*> visibleButtons() const;
    void applyTheme();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRow();

    ThemeManager& theme_;
    Values values_;
    EditorTitleHeader* title_;
    VornSegmentedControlView* modePicker_;
    EditorHeaderButton* floatButton_;
    EditorHeaderButton* expandButton_;
    EditorHeaderButton* dockButton_;
    EditorHeaderButton* closeButton_;
};

} // namespace vorn
