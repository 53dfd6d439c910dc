#include "Vorn/editor/EditorHeaderControls.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/editor/EditorModeManager.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornSegmentedControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorn {

EditorHeaderButton::EditorHeaderButton(QString symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(30, 30);
}

void EditorHeaderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (hovered_ || isDown()) {
        QPainterPath hit;
        hit.addRoundedRect(r, 13, 13);
        QColor fill = color;
        fill.setAlphaF(isDown() ? 0.16 : 0.08);
        painter.fillPath(hit, fill);
    }
    // The symbol at the size of a 14-point medium glyph.
    const QRectF glyph(r.center().x() - 7.5, r.center().y() - 7.5, 15, 15);
    paintSymbol(painter, glyph, symbol_, color);
}

void EditorHeaderButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void EditorHeaderButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

EditorTitleHeader::EditorTitleHeader(QWidget* parent) : QWidget(parent) {
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setPlaceholderText(u"Untitled"_qs);
    field_->setAccessibleName(u"Note title"_qs);
    QFont titleFont = field_->font();
    titleFont.setPointSizeF(13);
    titleFont.setWeight(QFont::DemiBold);
    field_->setFont(titleFont);
    path_ = new QLabel(this);
    QFont caption = path_->font();
    caption.setPointSizeF(9);
    path_->setFont(caption);
    path_->setTextFormat(Qt::PlainText);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(field_);
    column->addWidget(path_);
    connect(field_, &QLineEdit::editingFinished, this, &EditorTitleHeader::commit);
}

QString EditorTitleHeader::displayedPath(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts).join(u" / "_qs);
}

void EditorTitleHeader::setNote(const QUuid& noteID, const QString& title, const QString& path) {
    const bool another = noteID != noteID_;
    noteID_ = noteID;
    const bool titleChanged = title != title_;
    title_ = title;
    if (another) {
        field_->clearFocus();
        field_->setText(title);
    } else if (titleChanged && !field_->hasFocus()) {
        field_->setText(title);
    }
    const QString shown = displayedPath(path);
    path_->setToolTip(path);
    // One line, shortened in the middle.
    path_->setText(path_->fontMetrics().elidedText(shown, Qt::ElideMiddle, std::max(0, path_->width())));
    path_->setProperty("fullText", shown);
}

void EditorTitleHeader::setColors(const QColor& text, const QColor& muted) {
    QPalette p = field_->palette();
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Base, Qt::transparent);
    QColor placeholder = muted;
    p.setColor(QPalette::PlaceholderText, placeholder);
    field_->setPalette(p);
    QPalette q = path_->palette();
    q.setColor(QPalette::WindowText, muted);
    path_->setPalette(q);
}

void EditorTitleHeader::commit() {
    const QString trimmed = field_->text().trimmed();
    if (trimmed.isEmpty()) {
        field_->setText(title_);
        return;
    }
    if (trimmed != title_ && onRename)
        onRename(trimmed);
}

EditorHeaderControls::EditorHeaderControls(EditorModeManager& modes, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    title_ = new EditorTitleHeader(this);
    title_->onRename = [this](const QString& t) {
        if (rename)
            rename(t);
    };
    EditorModeManager* m = &modes;
    modePicker_ =
        makeEditorModeSegmentedControl(Binding<EditorMode>{[m] { return m->currentMode(); },
                                                           [m](EditorMode mode) { m->setCurrentMode(mode); }},
                                       theme, this);
    connect(&modes, &EditorModeManager::currentModeChanged, modePicker_, qOverload<>(&QWidget::update));
    floatButton_ = new EditorHeaderButton(u"macwindow"_qs, u"Float editor"_qs, this);
    expandButton_ =
        new EditorHeaderButton(u"arrow.up.left.and.arrow.down.right"_qs, u"Full screen editor"_qs, this);
    dockButton_ = new EditorHeaderButton(u"arrow.down.right.and.arrow.up.left"_qs, u"Dock editor"_qs, this);
    closeButton_ = new EditorHeaderButton(u"xmark"_qs, u"Close editor"_qs, this);
    const auto ask = [this](EditorPresentation p) {
        if (setPresentation)
            setPresentation(p);
    };
    connect(floatButton_, &QAbstractButton::clicked, this, [ask] { ask(EditorPresentation::floating); });
    connect(expandButton_, &QAbstractButton::clicked, this, [this, ask] {
        ask(values_.presentation == EditorPresentation::floating ? EditorPresentation::docked
                                                                 : EditorPresentation::fullScreen);
    });
    connect(dockButton_, &QAbstractButton::clicked, this, [ask] { ask(EditorPresentation::docked); });
    connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        if (close)
            close();
    });
    connect(&theme, &ThemeManager::selectedThemeChanged, this, &EditorHeaderControls::applyTheme);
    applyTheme();
    layoutRow();
}

void EditorHeaderControls::setValues(const Values& values) {
    values_ = values;
    title_->setNote(values.noteID, values.title, values.folder);
    layoutRow();
}

std::vector<EditorHeaderButton*> EditorHeaderControls::visibleButtons() const {
    std::vector<EditorHeaderButton*> shown;
    if (values_.showsPresentationControls) {
        if (values_.presentation != EditorPresentation::floating)
            shown.push_back(floatButton_);
        if (values_.presentation != EditorPresentation::fullScreen)
            shown.push_back(expandButton_);
        if (values_.presentation == EditorPresentation::fullScreen)
            shown.push_back(dockButton_);
    }
    shown.push_back(closeButton_);
    return shown;
}

void EditorHeaderControls::applyTheme() {
    const ThemeProtocol& t = theme_.selectedTheme();
    title_->setColors(t.markdownTextColor, t.mutedTextColor);
    for (EditorHeaderButton* b : {floatButton_, expandButton_, dockButton_, closeButton_}) {
        b->color = t.markdownTextColor;
        b->update();
    }
    modePicker_->update();
}

QSize EditorHeaderControls::sizeHint() const {
    return {320, 44};
}

void EditorHeaderControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRow();
}

void EditorHeaderControls::layoutRow() {
    const std::vector<EditorHeaderButton*> shown = visibleButtons();
    for (EditorHeaderButton* b : {floatButton_, expandButton_, dockButton_, closeButton_})
        b->setVisible(std::find(shown.begin(), shown.end(), b) != shown.end());
    // From the trailing edge: the buttons, then the picker; the title takes the rest.
    const int h = height();
    int x = width();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        x -= buttonSize;
        (*it)->setGeometry(x, (h - buttonSize) / 2, buttonSize, buttonSize);
        x -= spacing;
    }
    const QSize picker = modePicker_->sizeHint();
    x -= picker.width();
    modePicker_->setGeometry(x, (h - picker.height()) / 2, picker.width(), picker.height());
    x -= spacing;
    const int titleHeight = std::min(h, title_->sizeHint().height());
    title_->setGeometry(0, (h - titleHeight) / 2, std::max(0, x), titleHeight);
    const QString shownPath = title_->pathLabel().property("fullText").toString();
    title_->pathLabel().setText(
        title_->pathLabel().fontMetrics().elidedText(shownPath, Qt::ElideMiddle, std::max(0, x)));
}

} // namespace vorn
