#include "Vorn/Inspectors/SubcanvasPickerView.h"

#include "Vorn/Inspectors/InspectorControls.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/SettingsRow.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornInlineField.h"
#include "Vorn/views/VornModal.h"
#include "Vorn/views/VornPresentationButton.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace vorn {

namespace subcanvas_picker_detail {

ThemeColor mutedColor() {
    return [](const ThemeProtocol& t) { return t.mutedTextColor; };
}

// A turning arc: the progress indicator of the listing and of Create.
class Spinner final : public QWidget {
public:
    Spinner(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
        setFixedSize(18, 18);
        auto* timer = new QTimer(this);
        timer->setInterval(50);
        connect(timer, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
        timer->start();
    }
    void setColor(QColor color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(2, 2, 14, 14), -angle_ * 16, 270 * 16);
    }

private:
    QColor color_;
    int angle_ = 0;
};

// One canvas: its symbol, its name and its Vault-relative path.
class CanvasRow final : public QAbstractButton {
public:
    CanvasRow(QString name, QString path, ThemeManager& theme, QWidget* parent)
        : QAbstractButton(parent), name_(std::move(name)), path_(std::move(path)), theme_(theme) {
        setAccessibleName(name_);
        setToolTip(path_);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(static_cast<int>(
            std::ceil(QFontMetricsF(bodyFont()).height() + 4 + QFontMetricsF(captionFont()).height() + 32)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeProtocol& theme = theme_.selectedTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(!isEnabled() ? 0.4 : (isDown() ? 0.7 : 1.0));
        const QFontMetricsF body(bodyFont());
        const QFontMetricsF caption(captionFont());
        paintSymbol(painter, QRectF(16, (height() - 18) / 2.0, 18, 18), QStringLiteral("square.on.square"),
                    theme.brandAccent);
        const double left = 16 + 18 + 16;
        const double textWidth = std::max(0.0, width() - left - 16);
        const double top = (height() - body.height() - 4 - caption.height()) / 2;
        painter.setFont(bodyFont());
        painter.setPen(theme.nodeTitleTextColor);
        painter.drawText(QRectF(left, top, textWidth, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         body.elidedText(name_, Qt::ElideRight, textWidth));
        painter.setFont(captionFont());
        painter.setPen(theme.mutedTextColor);
        painter.drawText(QRectF(left, top + body.height() + 4, textWidth, caption.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         caption.elidedText(path_, Qt::ElideMiddle, textWidth));
    }

private:
    QString name_;
    QString path_;
    ThemeManager& theme_;
};

} // namespace subcanvas_picker_detail

SubcanvasPickerView::SubcanvasPickerView(std::optional<QUrl> vaultRoot, std::optional<QUrl> canvasesFolder,
                                         std::function<void(const QUrl&)> onSelectExisting,
                                         std::function<QCoro::Task<bool>(QString)> onCreateNew,
                                         std::function<void()> close, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), close_(std::move(close)), theme_(theme) {
    state_ = new SubcanvasPickerState(
        std::move(vaultRoot), std::move(canvasesFolder), std::move(onSelectExisting), std::move(onCreateNew),
        [this] { dismiss(); }, this);
    connect(state_, &SubcanvasPickerState::changed, this, &SubcanvasPickerView::refresh);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(24);
    QFont title = titleFont();
    stack->addWidget(new ThemedText(
        QStringLiteral("Choose a canvas"), title, [](const ThemeProtocol& t) { return t.nodeTitleTextColor; },
        theme_, this));

    auto* group = new SettingsGroup(theme_, this);
    auto* creation = new QWidget(group);
    auto* creationColumn = new QVBoxLayout(creation);
    creationColumn->setContentsMargins(16, 16, 16, 16);
    creationColumn->setSpacing(16);
    creationColumn->addWidget(new ThemedText(QStringLiteral("Create a canvas"), captionFont(),
                                             subcanvas_picker_detail::mutedColor(), theme_, creation));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    name_ = new QLineEdit(creation);
    name_->setPlaceholderText(QStringLiteral("New canvas name"));
    name_->setFont(bodyFont());
    applyVornInlineField(*name_, theme_);
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_->setNewCanvasName(text); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { state_->createNewCanvas(); });
    row->addWidget(name_, 1);
    create_ = new VornPresentationButton(QStringLiteral("Create"), true, false, theme_, creation);
    connect(create_, &QAbstractButton::clicked, this, [this] { state_->createNewCanvas(); });
    spinner_ = new subcanvas_picker_detail::Spinner(Qt::white, create_);
    spinner_->setAccessibleName(QStringLiteral("Creating canvas"));
    spinner_->hide();
    row->addWidget(create_);
    creationColumn->addLayout(row);
    callout_ = new ErrorCallout(QString(), QStringLiteral("exclamationmark.triangle.fill"), captionFont(),
                                theme_, creation);
    callout_->hide();
    creationColumn->addWidget(callout_);
    group->addWidget(creation);
    stack->addWidget(group);

    stack->addWidget(new ThemedText(QStringLiteral("Existing canvases"), captionFont(),
                                    subcanvas_picker_detail::mutedColor(), theme_, this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(280);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    styleScrollIndicators(*scroll, theme_);
    auto* listContent = new QWidget;
    list_ = new QVBoxLayout(listContent);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    scroll->setWidget(listContent);
    stack->addWidget(scroll);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    cancel_ = new VornPresentationButton(QStringLiteral("Cancel"), false, false, theme_, this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { state_->close(); });
    footer->addWidget(cancel_);
    stack->addLayout(footer);

    connect(&theme_, &ThemeManager::selectedThemeChanged, this, [this] {
        listed_ = false;
        refresh();
        update();
    });
    refresh();
}

void SubcanvasPickerView::refresh() {
    const ThemeProtocol& theme = theme_.selectedTheme();
    if (name_->text() != state_->newCanvasName())
        name_->setText(state_->newCanvasName());
    const bool creating = state_->isCreating();
    create_->setEnabled(state_->canCreate());
    create_->setText(creating ? QString() : QStringLiteral("Create"));
    spinner_->setVisible(creating);
    spinner_->move((create_->width() - spinner_->width()) / 2, (create_->height() - spinner_->height()) / 2);
    cancel_->setEnabled(!creating);
    callout_->setVisible(state_->errorMessage().has_value());
    if (state_->errorMessage())
        callout_->setMessage(*state_->errorMessage());
    if (state_->nameFocused() && !loaded_) {
        loaded_ = true;
        name_->setFocus();
    }

    // The list area: loading, empty or the rows.
    const bool loading = state_->isLoading();
    if (!listed_ || shownCanvases_ != state_->canvases() ||
        (placeholder_ != nullptr) != (loading || state_->canvases().empty())) {
        listed_ = true;
        shownCanvases_ = state_->canvases();
        clearLayout(list_);
        rows_.clear();
        placeholder_ = nullptr;
        QWidget* content = list_->parentWidget();
        if (loading || shownCanvases_.empty()) {
            auto* line = new QWidget(content);
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 8, 0, 8);
            layout->setSpacing(8);
            if (loading)
                layout->addWidget(new subcanvas_picker_detail::Spinner(theme.mutedTextColor, line));
            layout->addWidget(new ThemedText(
                loading ? QStringLiteral("Loading canvases") : QStringLiteral("No canvases found"),
                bodyFont(), subcanvas_picker_detail::mutedColor(), theme_, line));
            layout->addStretch(1);
            placeholder_ = line;
            list_->addWidget(line);
        } else {
            auto* group = new SettingsGroup(theme_, content);
            for (const QUrl& url : shownCanvases_) {
                auto* canvasRow = new subcanvas_picker_detail::CanvasRow(
                    SubcanvasPickerState::displayName(url), state_->relativePath(url), theme_, group);
                connect(canvasRow, &QAbstractButton::clicked, this,
                        [this, url] { state_->selectExisting(url); });
                group->addWidget(canvasRow);
                rows_.push_back(canvasRow);
            }
            list_->addWidget(group);
        }
        list_->addStretch(1);
    }
    for (QWidget* r : rows_)
        r->setEnabled(!creating);
}

void SubcanvasPickerView::showEvent(QShowEvent*) {
    // The list is read once per appearance.
    if (state_->isLoading() && !loaded_)
        state_->loadCanvases();
}

void SubcanvasPickerView::dismiss() {
    if (auto dismissal = VornModal::presentationDismiss(this)) {
        dismissal();
        return;
    }
    if (close_)
        close_();
}

void SubcanvasPickerView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        state_->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SubcanvasPickerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme_.selectedTheme().uiSurface);
}

} // namespace vorn
