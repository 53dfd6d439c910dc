#include "Vorn/Inspectors/DiagramPrimitiveInspectorView.h"

#include "Vorn/Inspectors/InspectorControls.h"
#include "Vorn/views/ColorPickerView.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornModal.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {

namespace primitive_inspector_detail {

QFont caption2Semibold() {
    return systemFont(11, QFont::DemiBold);
}

// The colour dot of the colour row.
class ColorDot final : public QAbstractButton {
public:
    ColorDot(DiagramPrimitiveInspectorState& state, ThemeManager& theme, QWidget* parent)
        : QAbstractButton(parent), state_(state), theme_(theme) {
        setFixedSize(20, 20);
        setAccessibleName(QStringLiteral("Color"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeProtocol& theme = theme_.selectedTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            DiagramPrimitiveInspectorState::dotColor(state_.primitive().color, theme.brandAccent));
        painter.drawEllipse(circle);
        const bool open = state_.colorStripVisible();
        const double ring = open ? 2 : 1.5;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(open ? theme.brandAccent : withOpacity(theme.nodeTitleTextColor, 0.25), ring));
        painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }

private:
    DiagramPrimitiveInspectorState& state_;
    ThemeManager& theme_;
};

// The three stroke patterns, one row each.
class StrokeList final : public QWidget {
public:
    static constexpr std::array<LineStyle, 3> styles{LineStyle::solid, LineStyle::dashed, LineStyle::dotted};

    StrokeList(DiagramPrimitiveInspectorState& state, ThemeManager& theme, std::function<void()> changed,
               QWidget* parent)
        : QWidget(parent), state_(state), theme_(theme), changed_(std::move(changed)) {
        setFixedHeight(rowHeight() * 3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    static int rowHeight() { return static_cast<int>(std::ceil(QFontMetricsF(captionFont()).height())) + 8; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        const int row = static_cast<int>(event->position().y()) / rowHeight();
        if (row < 0 || row > 2)
            return;
        state_.tapStrokeRow(styles[static_cast<std::size_t>(row)]);
        if (changed_)
            changed_();
    }

    void paintEvent(QPaintEvent*) override {
        const ThemeProtocol& theme = theme_.selectedTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF whole(rect());
        const QPainterPath clip = continuousRoundedRect(whole, 7);
        painter.setClipPath(clip);
        const int h = rowHeight();
        for (std::size_t i = 0; i < styles.size(); ++i) {
            const bool selected = state_.lineStyle() == styles[i];
            const QRectF row(0, static_cast<double>(i) * h, width(), h);
            if (selected)
                painter.fillRect(row, withOpacity(theme.brandAccent, 0.08));
            // The preview: 28 × 2, stroked with round caps and the row's dashes.
            QPen pen(selected ? theme.brandAccent : theme.mutedTextColor, 2, Qt::SolidLine, Qt::RoundCap,
                     Qt::MiterJoin);
            pen.setMiterLimit(10);
            if (styles[i] == LineStyle::dashed)
                pen.setDashPattern({5.0 / 2, 3.0 / 2});
            else if (styles[i] == LineStyle::dotted)
                pen.setDashPattern({1.5 / 2, 3.0 / 2});
            painter.setPen(pen);
            painter.drawLine(QPointF(8, row.center().y()), QPointF(8 + 28, row.center().y()));
            QFont font = captionFont();
            font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
            painter.setFont(font);
            painter.setPen(selected ? theme.brandAccent : theme.nodeTitleTextColor);
            painter.drawText(QRectF(8 + 28 + 7, row.top(), width() - 43 - 24, h),
                             Qt::AlignLeft | Qt::AlignVCenter, displayName(styles[i]));
            if (selected) {
                paintSymbol(painter, QRectF(width() - 8 - 9, row.center().y() - 4.5, 9, 9),
                            QStringLiteral("checkmark"), theme.brandAccent);
            }
            if (i + 1 < styles.size())
                painter.fillRect(QRectF(9, row.bottom() - 0.5, width() - 9, 0.5),
                                 withOpacity(theme.nodeTitleTextColor, 0.12));
        }
        painter.setClipping(false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(theme.nodeTitleTextColor, 0.12), 1));
        painter.drawPath(continuousRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), 7));
    }

private:
    DiagramPrimitiveInspectorState& state_;
    ThemeManager& theme_;
    std::function<void()> changed_;
};

// The colour strip: the reset swatch and the three custom swatches.
class ColorStrip final : public QWidget {
public:
    ColorStrip(DiagramPrimitiveInspectorState& state, ThemeManager& theme, std::function<void()> changed,
               QWidget* parent)
        : QWidget(parent), state_(state), theme_(theme), changed_(std::move(changed)) {
        setFixedSize(44, 10 + 4 * 26 + 3 * 6 + 10);
        setCursor(Qt::PointingHandCursor);
    }

    static QRectF swatchRect(int position) { return QRectF(9, 10 + position * 32, 26, 26); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        for (int i = 0; i < 4; ++i) {
            if (!swatchRect(i).contains(event->position()))
                continue;
            if (i == 0)
                state_.resetColor();
            else
                state_.tapSwatch(i - 1);
            if (changed_)
                changed_();
            return;
        }
    }

    void paintEvent(QPaintEvent*) override {
        const ThemeProtocol& theme = theme_.selectedTheme();
        const QColor primary = theme.nodeTitleTextColor;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(capsule, 22, 22);
        painter.fillPath(shape, withOpacity(theme.uiSurface, 0.9));
        painter.setPen(QPen(withOpacity(primary, 0.12), 1));
        painter.drawPath(shape);

        const QRectF reset = swatchRect(0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, 0.07));
        painter.drawEllipse(reset);
        paintSymbol(painter, QRectF(reset.center().x() - 4.5, reset.center().y() - 4.5, 9, 9),
                    QStringLiteral("arrow.uturn.backward"), theme.mutedTextColor);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(primary, state_.colorHex() ? 0.18 : 0.7), 1.5));
        painter.drawEllipse(reset.adjusted(0.75, 0.75, -0.75, -0.75));

        const auto hexes = state_.customSwatchHexes();
        for (int i = 0; i < 3; ++i) {
            const QRectF r = swatchRect(i + 1);
            painter.setPen(Qt::NoPen);
            painter.setBrush(DiagramPrimitiveInspectorState::swatchColor(hexes[static_cast<std::size_t>(i)]));
            painter.drawEllipse(r);
            painter.setBrush(Qt::NoBrush);
            if (state_.isSwatchSelected(i)) {
                painter.setPen(QPen(primary, 2.5));
                painter.drawEllipse(r.adjusted(1.25, 1.25, -1.25, -1.25));
            }
            painter.setPen(QPen(withOpacity(primary, 0.18), 1));
            painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    DiagramPrimitiveInspectorState& state_;
    ThemeManager& theme_;
    std::function<void()> changed_;
};

// "Delete" with the trash symbol in the error colour, on the kit's destructive face.
class DeleteButton final : public QAbstractButton {
public:
    DeleteButton(ThemeManager& theme, QWidget* parent) : QAbstractButton(parent), theme_(theme) {
        setText(QStringLiteral("Delete"));
        setAccessibleName(text());
        QFont font = captionFont();
        font.setWeight(QFont::DemiBold);
        setFont(font);
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(font).height())) + 14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeProtocol& theme = theme_.selectedTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        const QRectF face(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.uiSurface);
        painter.drawPath(continuousRoundedRect(face, 10));
        strokeInside(painter, face, 10, theme.errorBorderColor, 1);
        const QFontMetricsF metrics(font());
        const double side = metrics.height() - 2;
        const double content = side + 6 + metrics.horizontalAdvance(text());
        const double left = (face.width() - content) / 2;
        paintSymbol(painter, QRectF(left, (face.height() - side) / 2, side, side), QStringLiteral("trash"),
                    theme.errorTextColor);
        painter.setPen(theme.nodeTitleTextColor);
        painter.setFont(font());
        painter.drawText(QRectF(left + side + 6, 0, face.width(), face.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    ThemeManager& theme_;
};

QWidget* captionRow(const QString& caption, ThemedText** reading, ThemeManager& theme, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new ThemedText(
        caption, caption2Semibold(), [](const ThemeProtocol& t) { return t.mutedTextColor; }, theme, row));
    layout->addStretch(1);
    if (reading) {
        *reading = new ThemedText(
            QString(), caption2Semibold(), [](const ThemeProtocol& t) { return t.brandAccent; }, theme, row,
            Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(*reading);
    }
    return row;
}

} // namespace primitive_inspector_detail

DiagramPrimitiveInspectorView::DiagramPrimitiveInspectorView(DiagramPrimitive primitive,
                                                             DiagramPrimitiveInspectorCallbacks callbacks,
                                                             QSettings& settings, ThemeManager& theme,
                                                             QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), settings_(settings), theme_(theme),
      state_(std::make_unique<DiagramPrimitiveInspectorState>(std::move(primitive), callbacks_, settings)) {
    setAttribute(Qt::WA_TranslucentBackground);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    styleScrollIndicators(*scroll_, theme_);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, [this] {
        refresh();
        update();
    });
    build();
}

DiagramPrimitiveInspectorView::~DiagramPrimitiveInspectorView() {
    delete swatchModal_.data();
}

InspectorSlider* DiagramPrimitiveInspectorView::addSliderRow(QVBoxLayout* column, const QString& caption,
                                                             double minimum, double maximum, double step,
                                                             std::function<void(double)> set,
                                                             std::function<double()> value,
                                                             QString (*readingText)(double)) {
    auto* row = new QVBoxLayout;
    row->setSpacing(4);
    ThemedText* reading = nullptr;
    row->addWidget(primitive_inspector_detail::captionRow(caption, &reading, theme_, column_));
    auto* slider = new InspectorSlider(minimum, maximum, step, theme_, column_);
    slider->onValueChanged = [this, set](double v) {
        set(v);
        refresh();
    };
    slider->onEditingChanged = [this](bool editing) { state_->sliderEditingChanged(editing); };
    row->addWidget(slider);
    column->addLayout(row);
    refreshers_.push_back([reading, slider, value, readingText] {
        reading->setText(readingText(value()));
        slider->setValue(value());
    });
    return slider;
}

void DiagramPrimitiveInspectorView::build() {
    refreshers_.clear();
    delete column_;
    delete strip_;
    column_ = new QWidget;
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    const auto changed = [this] { refresh(); };

    // Title row.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleField_ = new QLineEdit(column_);
    titleField_->setFont(captionFont());
    titleField_->setPlaceholderText(state_->titlePlaceholder());
    titleField_->setText(state_->titleText());
    connect(titleField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_->setTitleText(text); });
    connect(titleField_, &QLineEdit::returnPressed, this, [this] { state_->submitTitle(); });
    titleRow->addWidget(titleField_, 1);
    auto* close =
        new SymbolTextButton(QString(),
                             SymbolTextButton::symbolOnly(
                                 QStringLiteral("xmark.circle.fill"), 17,
                                 [](const ThemeProtocol& t) { return t.mutedTextColor; }, QSize(20, 20)),
                             theme_, column_);
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, [this] { state_->close(); });
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    refreshers_.push_back([this] {
        if (titleField_->text() != state_->titleText())
            titleField_->setText(state_->titleText());
        const ThemeProtocol& t = theme_.selectedTheme();
        titleField_->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 6px; padding: 3px 6px; }")
                .arg(t.nodeBgColor.name(QColor::HexArgb), t.nodeTitleTextColor.name(),
                     withOpacity(t.nodeBorderColor, 0.8).name(QColor::HexArgb)));
    });

    // Colour row.
    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(6);
    colorRow->addWidget(new ThemedText(
        QStringLiteral("Color"), primitive_inspector_detail::caption2Semibold(),
        [](const ThemeProtocol& t) { return t.mutedTextColor; }, theme_, column_));
    colorRow->addStretch(1);
    auto* dot = new primitive_inspector_detail::ColorDot(*state_, theme_, column_);
    connect(dot, &QAbstractButton::clicked, this, [this] {
        state_->toggleColorStrip();
        refresh();
    });
    colorRow->addWidget(dot);
    column->addLayout(colorRow);
    refreshers_.push_back([dot] { dot->update(); });

    // Fill, for a group.
    fillSlider_ = nullptr;
    if (state_->primitive().kind == DiagramPrimitiveKind::group) {
        fillSlider_ = addSliderRow(
            column, QStringLiteral("Fill"), 0, 0.4, 0.02, [this](double v) { state_->setFillOpacity(v); },
            [this] { return state_->fillOpacity(); }, &DiagramPrimitiveInspectorState::fillReading);
    }

    // Stroke.
    auto* stroke = new QVBoxLayout;
    stroke->setSpacing(4);
    stroke->addWidget(
        primitive_inspector_detail::captionRow(QStringLiteral("Stroke"), nullptr, theme_, column_));
    auto* list = new primitive_inspector_detail::StrokeList(*state_, theme_, changed, column_);
    stroke->addWidget(list);
    column->addLayout(stroke);
    refreshers_.push_back([list] { list->update(); });

    // Thickness.
    thicknessSlider_ = addSliderRow(
        column, QStringLiteral("Thickness"), 0.5, 8, 0.5, [this](double v) { state_->setStrokeWidth(v); },
        [this] { return state_->strokeWidth(); }, &DiagramPrimitiveInspectorState::thicknessReading);

    auto* remove = new primitive_inspector_detail::DeleteButton(theme_, column_);
    connect(remove, &QAbstractButton::clicked, this, [this] { state_->deletePrimitive(); });
    column->addWidget(remove);
    column->addStretch(1);

    scroll_->setWidget(column_);
    strip_ = new primitive_inspector_detail::ColorStrip(*state_, theme_, changed, this);
    refreshers_.push_back([this] {
        strip_->setVisible(state_->colorStripVisible());
        strip_->update();
        openSwatchEditorIfNeeded();
    });
    refresh();
    resizeEvent(nullptr);
}

void DiagramPrimitiveInspectorView::openSwatchEditorIfNeeded() {
    const bool editing = state_->editingSwatchIndex().has_value();
    if (!editing) {
        if (swatchModal_ && swatchModal_->isPresented())
            swatchModal_->setPresented(false);
        return;
    }
    if (swatchModal_ && swatchModal_->isPresented())
        return;
    if (!swatchModal_) {
        swatchModal_ = new VornModal(
            window(), 440, false,
            [this]() -> QWidget* {
                return new ColorPickerView(
                    Binding<QColor>{[this] { return state_->pickerColor(); },
                                    [this](QColor c) {
                                        state_->setPickerColor(c);
                                        refresh();
                                    }},
                    Binding<bool>{[this] { return state_->editingSwatchIndex().has_value(); },
                                  [this](bool shown) {
                                      if (!shown) {
                                          state_->finishSwatchEdit();
                                          refresh();
                                      }
                                  }},
                    theme_);
            },
            theme_);
        connect(swatchModal_, &VornModal::presentedChanged, this, [this](bool shown) {
            if (!shown && state_->editingSwatchIndex()) {
                state_->dismissSwatchEditor();
                refresh();
            }
        });
    }
    swatchModal_->setPresented(true);
}

void DiagramPrimitiveInspectorView::setPrimitive(const DiagramPrimitive& primitive) {
    if (primitive.id != state_->primitive().id) {
        state_->disappear();
        state_ = std::make_unique<DiagramPrimitiveInspectorState>(primitive, callbacks_, settings_);
        build();
        return;
    }
    const bool kindChanged = primitive.kind != state_->primitive().kind;
    state_->syncFromPrimitive(primitive);
    if (kindChanged)
        build();
    else
        refresh();
}

void DiagramPrimitiveInspectorView::refresh() {
    for (const auto& refresher : refreshers_)
        refresher();
}

QRect DiagramPrimitiveInspectorView::panelRect() const {
    return QRect(stripMargin, 0, panelWidth, height());
}

QSize DiagramPrimitiveInspectorView::sizeHint() const {
    // The scroll area sits 1 point inside the panel's top and bottom edges.
    const int h = (column_ ? column_->sizeHint().height() : 100) + 2;
    return {stripMargin + panelWidth, std::max(h, strip_ ? strip_->height() : 0)};
}

void DiagramPrimitiveInspectorView::resizeEvent(QResizeEvent*) {
    const QRect panel = panelRect();
    scroll_->setGeometry(panel.adjusted(0, 1, 0, -1));
    // The column is shown as it is while it fits, and scrolls only when it does not.
    const bool fits = !column_ || std::max(column_->sizeHint().height(),
                                           column_->minimumSizeHint().height()) <= scroll_->height() + 4;
    scroll_->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (strip_)
        strip_->move(0, std::max(0, (panel.height() - strip_->height()) / 2));
}

void DiagramPrimitiveInspectorView::hideEvent(QHideEvent*) {
    state_->disappear();
}

void DiagramPrimitiveInspectorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintVornPanelSurface(painter, QRectF(panelRect()), theme_.selectedTheme());
}

} // namespace vorn
