#pragma once

// Settings rows and their grouped container. A row shows its title with a
// muted detail line under it and its control at the trailing edge; when the
// row is narrower than `compactWidth` the control moves under the texts. A
// group draws the rounded node surface behind its rows, separated by
// hairlines. Colours follow the theme. GUI thread only.

#include "Vorn/Theme/ThemeManager.h"

#include <QWidget>

class QLabel;
class QBoxLayout;
class QVBoxLayout;

namespace vorn {

class SettingsRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int compactWidth = 360;

    SettingsRow(QString title, QString detail, QWidget* control, ThemeManager& theme,
                QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    QWidget* control() const { return control_; }
    bool isCompact() const { return compact_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme();
    void setCompact(bool compact);

    ThemeManager& theme_;
    QLabel* title_;
    QLabel* detail_;
    QWidget* control_;
    QBoxLayout* layout_;
    bool compact_ = false;
};

class SettingsGroup final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsGroup(ThemeManager& theme, QWidget* parent = nullptr);
    void addRow(SettingsRow* row);
    // Any other content as one more row of the group (separated by the same hairline).
    void addWidget(QWidget* content);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeManager& theme_;
    QVBoxLayout* rows_;
};

} // namespace vorn
