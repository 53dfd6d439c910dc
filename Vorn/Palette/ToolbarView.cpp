#include "Vorn/Palette/ToolbarView.h"

#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Palette/CompactToolButton.h"
#include "Vorn/Palette/PalettePainting.h"
#include "Vorn/Palette/PalettePickers.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Theme/VornAnimation.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/views/ColorPickerView.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornModal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

constexpr int barPaddingX = 12;
constexpr int barPaddingY = 8;
constexpr int barGroupSpacing = 12;
constexpr int barButtonSpacing = 6;
constexpr int barButtonSide = CompactToolButton::side;
constexpr double barCornerRadius = 18;
constexpr int pickerRise = 16;
constexpr int ringLabelSpace = 34;
constexpr double ringPeriod = 1.6;
// 1 January 2001, 00:00 UTC, in seconds since the Unix epoch.
constexpr double referenceDateOffset = 978307200;

// The colour of the current ink tool: a 26-point dot with an outline that
// strengthens while the ink picker is open.
class PaletteInkColorButton final : public QAbstractButton {
public:
    PaletteInkColorButton(DrawingToolState& toolState, ThemeManager& theme, QWidget* parent)
        : QAbstractButton(parent), toolState_(toolState), theme_(theme) {
        setFixedSize(barButtonSide, barButtonSide);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setObjectName(QStringLiteral("CanvasToolInkColor"));
        setAccessibleName(QStringLiteral("Ink colour"));
        setToolTip(QStringLiteral("Ink colour"));
    }

protected:
    bool hitButton(const QPoint& pos) const override {
        return continuousRoundedRect(QRectF(rect()), 13).contains(QPointF(pos));
    }
    void paintEvent(QPaintEvent*) override {
        const PaletteColors colors = PaletteColors::of(theme_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown())
            painter.fillPath(continuousRoundedRect(QRectF(rect()), 13),
                             withOpacity(colors.label, isDown() ? 0.1 : 0.06));
        const QRectF dot(barButtonSide / 2.0 - 13, barButtonSide / 2.0 - 13, 26, 26);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toolState_.currentColor());
        painter.drawEllipse(dot);
        const bool open = toolState_.isInkPickerPresented();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(open ? QPen(colors.label, 2) : QPen(withOpacity(colors.label, 0.22), 1));
        painter.drawEllipse(dot);
    }

private:
    DrawingToolState& toolState_;
    ThemeManager& theme_;
};

// Undo or redo: the symbol (16-point box) in the label colour while enabled,
// in the secondary colour at half opacity while disabled.
class PaletteSymbolButton final : public QAbstractButton {
public:
    PaletteSymbolButton(QString symbol, ThemeManager& theme, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), theme_(theme) {
        setFixedSize(barButtonSide, barButtonSide);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    bool hitButton(const QPoint& pos) const override {
        return continuousRoundedRect(QRectF(rect()), 13).contains(QPointF(pos));
    }
    void paintEvent(QPaintEvent*) override {
        const PaletteColors colors = PaletteColors::of(theme_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (underMouse() || isDown()))
            painter.fillPath(continuousRoundedRect(QRectF(rect()), 13),
                             withOpacity(colors.label, isDown() ? 0.1 : 0.06));
        const QColor color = isEnabled() ? colors.label : withOpacity(colors.secondaryLabel, 0.5);
        constexpr double box = 17;
        paintSymbol(painter, QRectF(barButtonSide / 2.0 - box / 2, barButtonSide / 2.0 - box / 2, box, box),
                    symbol_, color);
    }

private:
    QString symbol_;
    ThemeManager& theme_;
};

// The ring the tutorial puts around the tool it asks for, with its label.
class PaletteRingOverlay final : public QWidget {
public:
    PaletteRingOverlay(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void set(std::optional<QRect> target, QString label, double progress) {
        target_ = target;
        label_ = std::move(label);
        progress_ = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!target_)
            return;
        const QColor accent = theme_.selectedTheme().brandAccent;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A steady ring, and a wider one that grows and fades with the phase.
        const QRectF ring = QRectF(*target_).adjusted(-2, -2, 2, 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 2));
        painter.drawPath(continuousRoundedRect(ring, 15));
        const double grow = 5 * progress_;
        painter.setPen(QPen(withOpacity(accent, 0.55 * (1 - progress_)), 2));
        painter.drawPath(continuousRoundedRect(ring.adjusted(-grow, -grow, grow, grow), 15 + grow));
        if (label_.isEmpty())
            return;
        const QFont font = systemFont(12, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(label_) + 20, metrics.height() + 8);
        QRectF bubble(ring.center().x() - size.width() / 2, ring.top() - 8 - size.height(), size.width(),
                      size.height());
        if (bubble.left() < 0)
            bubble.moveLeft(0);
        if (bubble.right() > width())
            bubble.moveRight(width());
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(bubble, bubble.height() / 2, bubble.height() / 2);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(bubble, Qt::AlignCenter, label_);
    }

private:
    ThemeManager& theme_;
    std::optional<QRect> target_;
    QString label_;
    double progress_ = 0;
};

} // namespace

// The glass bar: the tool buttons, the ink colour, undo and redo. A press
// that lands in the gaps around a button (up to 6 points off it) presses
// the nearest button, as the buttons' own hit areas reach that far.
class PaletteToolBar final : public QWidget {
public:
    PaletteToolBar(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    std::vector<CompactToolButton*> tools;
    PaletteInkColorButton* ink = nullptr;
    PaletteSymbolButton* undo = nullptr;
    PaletteSymbolButton* redo = nullptr;

    QRectF panelRect() const {
        return QRectF(rect()).adjusted(paletteShadowMargin, paletteShadowMargin, -paletteShadowMargin,
                                       -paletteShadowMargin);
    }

    // The bar is one row while it fits `maximumWidth`; in a narrower space
    // (the canvas beside a docked editor) its buttons wrap onto further
    // rows, each centred, so that every tool stays in reach.
    void layoutButtons() {
        struct Item {
            QAbstractButton* button;
            int gapBefore;
        };
        std::vector<Item> items;
        for (std::size_t i = 0; i < tools.size(); ++i)
            items.push_back({tools[i], i == 0 ? 0 : barButtonSpacing});
        if (!ink->isHidden())
            items.push_back({ink, barGroupSpacing});
        items.push_back({undo, barGroupSpacing});
        items.push_back({redo, barButtonSpacing});

        const int inset = paletteShadowMargin + barPaddingX;
        const int room = std::max(barButtonSide, maximumWidth - 2 * inset);
        std::vector<std::vector<Item>> rows(1);
        int rowWidth = 0;
        for (const Item& item : items) {
            const int gap = rows.back().empty() ? 0 : item.gapBefore;
            if (!rows.back().empty() && rowWidth + gap + barButtonSide > room) {
                rows.emplace_back();
                rowWidth = 0;
            }
            rowWidth += (rows.back().empty() ? 0 : item.gapBefore) + barButtonSide;
            rows.back().push_back(item);
        }
        const auto widthOf = [](const std::vector<Item>& row) {
            int width = 0;
            for (std::size_t i = 0; i < row.size(); ++i)
                width += (i == 0 ? 0 : row[i].gapBefore) + barButtonSide;
            return width;
        };
        int widest = 0;
        for (const auto& row : rows)
            widest = std::max(widest, widthOf(row));
        int y = paletteShadowMargin + barPaddingY;
        for (const auto& row : rows) {
            int x = inset + (widest - widthOf(row)) / 2;
            for (std::size_t i = 0; i < row.size(); ++i) {
                x += i == 0 ? 0 : row[i].gapBefore;
                row[i].button->move(x, y);
                x += barButtonSide;
            }
            y += barButtonSide + barButtonSpacing;
        }
        const int rowsHeight =
            static_cast<int>(rows.size()) * (barButtonSide + barButtonSpacing) - barButtonSpacing;
        setFixedSize(widest + 2 * inset, rowsHeight + 2 * barPaddingY + 2 * paletteShadowMargin);
    }

    // The widest the bar may be; wider rows wrap.
    int maximumWidth = std::numeric_limits<int>::max() / 2;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPaletteGlass(painter, panelRect(), barCornerRadius, PaletteColors::of(theme_));
    }
    void mousePressEvent(QMouseEvent* event) override { pressed_ = nearestButton(event->position()); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QAbstractButton* pressed = pressed_;
        pressed_ = nullptr;
        if (pressed && pressed == nearestButton(event->position()) && pressed->isEnabled())
            pressed->click();
    }

private:
    QAbstractButton* nearestButton(QPointF point) const {
        std::vector<QAbstractButton*> all(tools.begin(), tools.end());
        all.insert(all.end(), {ink, undo, redo});
        for (QAbstractButton* button : all)
            if (button && !button->isHidden() &&
                QRectF(button->geometry()).adjusted(-6, -6, 6, 6).contains(point))
                return button;
        return nullptr;
    }

    ThemeManager& theme_;
    QAbstractButton* pressed_ = nullptr;
};

ToolbarView::ToolbarView(DrawingToolState& toolState, ThemeManager& theme, OnboardingManager& onboarding,
                         std::optional<QUrl> currentCanvasPath, bool isInstallingLoadedCanvas,
                         QWidget* parent)
    : QWidget(parent), toolState_(toolState), theme_(theme), onboarding_(onboarding),
      currentCanvasPath_(std::move(currentCanvasPath)), isInstallingLoadedCanvas_(isInstallingLoadedCanvas),
      eraserAppear_(paletteSpringResponse, paletteSpringDamping),
      inkAppear_(paletteSpringResponse, paletteSpringDamping) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    bar_ = new PaletteToolBar(theme_, this);
    for (DrawingTool tool : toolbarTools(DrawingTools::isMacCatalyst)) {
        auto* button = new CompactToolButton(
            tool, false, false, std::nullopt, [this, tool] { pressTool(tool); }, theme_, bar_);
        const QString raw = QString::fromLatin1(rawValue(tool));
        button->setObjectName(QStringLiteral("CanvasTool_") + raw);
        button->setAccessibleName(QString::fromLatin1(displayName(tool)));
        button->setAccessibleDescription(QStringLiteral("CanvasTool_") + raw);
        if (tool == DrawingTool::createNode)
            button->setToolTip(QStringLiteral("Node (N)"));
        else if (tool == DrawingTool::createGroup)
            button->setToolTip(QStringLiteral("Region (G)"));
        else
            button->setToolTip(QString::fromLatin1(displayName(tool)));
        bar_->tools.push_back(button);
    }
    bar_->ink = new PaletteInkColorButton(toolState_, theme_, bar_);
    connect(bar_->ink, &QAbstractButton::clicked, this, [this] {
        withAnimation(VornAnimation::toolChange(),
                      [this] { toolState_.toggleInkPicker(toolState_.currentTool()); });
    });
    bar_->undo = new PaletteSymbolButton(QStringLiteral("arrow.uturn.backward"), theme_, bar_);
    bar_->undo->setObjectName(QStringLiteral("CanvasToolUndo"));
    bar_->undo->setAccessibleName(QStringLiteral("Undo"));
    bar_->undo->setToolTip(QStringLiteral("Undo"));
    connect(bar_->undo, &QAbstractButton::clicked, this, [this] {
        if (toolState_.performUndo)
            toolState_.performUndo();
        toolState_.restartAutoMinimizeTimer();
    });
    bar_->redo = new PaletteSymbolButton(QStringLiteral("arrow.uturn.forward"), theme_, bar_);
    bar_->redo->setObjectName(QStringLiteral("CanvasToolRedo"));
    bar_->redo->setAccessibleName(QStringLiteral("Redo"));
    bar_->redo->setToolTip(QStringLiteral("Redo"));
    connect(bar_->redo, &QAbstractButton::clicked, this, [this] {
        if (toolState_.performRedo)
            toolState_.performRedo();
        toolState_.restartAutoMinimizeTimer();
    });

    eraserPicker_ = new EraserSizePicker(toolState_, theme_, this);
    eraserPicker_->hide();
    inkPicker_ = new InkPicker(toolState_, theme_, this);
    inkPicker_->hide();
    inkPicker_->onEditSwatch = [this](int position, QColor color) { openSwatchEditor(position, color); };
    for (SpringAnimation* appear : {&eraserAppear_, &inkAppear_}) {
        appear->setValue(0);
        connect(appear, &SpringAnimation::valueChanged, this, &ToolbarView::layoutContent);
        connect(appear, &SpringAnimation::finished, this, &ToolbarView::layoutContent);
    }

    auto* ring = new PaletteRingOverlay(theme_, this);
    ring->setObjectName(QStringLiteral("CanvasToolTutorialRing"));
    ringTimer_.setTimerType(Qt::PreciseTimer);
    ringTimer_.setInterval(16);
    connect(&ringTimer_, &QTimer::timeout, this, &ToolbarView::updateRing);

    // The tool state's changes, and the theme's.
    const auto reread = [this] { refresh(); };
    for (auto signal :
         {&DrawingToolState::currentToolChanged, &DrawingToolState::armedCreationToolChanged,
          &DrawingToolState::isInkPickerPresentedChanged,
          &DrawingToolState::isEraserSizePickerPresentedChanged, &DrawingToolState::eraserSizeChanged,
          &DrawingToolState::showToolbarShortcutHintsChanged, &DrawingToolState::canUndoChanged,
          &DrawingToolState::canRedoChanged, &DrawingToolState::slotColorsChanged,
          &DrawingToolState::toolColorsChanged, &DrawingToolState::toolsFollowingDefaultChanged,
          &DrawingToolState::toolWidthsChanged})
        connect(&toolState_, signal, this, reread);
    connect(&toolState_, &DrawingToolState::isToolbarExpandedChanged, this, [this] {
        if (toolState_.isToolbarExpanded())
            toolState_.restartAutoMinimizeTimer();
    });
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, [this] {
        refresh();
        update();
    });
    qApp->installEventFilter(this);
    refresh();
}

ToolbarView::~ToolbarView() {
    qApp->removeEventFilter(this);
    if (swatchEditor_)
        swatchEditor_->deleteLater();
}

VornModal* ToolbarView::swatchEditor() const {
    return swatchEditor_;
}

QWidget* ToolbarView::toolBar() const {
    return bar_;
}

ColorScheme ToolbarView::colorScheme() const {
    return theme_.effectiveColorScheme();
}

void ToolbarView::setIsInstallingLoadedCanvas(bool installing) {
    if (installing == isInstallingLoadedCanvas_)
        return;
    isInstallingLoadedCanvas_ = installing;
    updateRing();
}

CompactToolButton* ToolbarView::toolButton(DrawingTool tool) const {
    for (CompactToolButton* button : bar_->tools)
        if (button->tool() == tool)
            return button;
    return nullptr;
}

QAbstractButton* ToolbarView::inkColorButton() const {
    return bar_->ink->isHidden() ? nullptr : bar_->ink;
}
QAbstractButton* ToolbarView::undoButton() const {
    return bar_->undo;
}
QAbstractButton* ToolbarView::redoButton() const {
    return bar_->redo;
}

void ToolbarView::pressTool(DrawingTool tool) {
    withAnimation(VornAnimation::toolChange(), [this, tool] {
        if (tool == DrawingTool::eraser)
            toolState_.toggleEraserSizePicker();
        else if (DrawingToolState::isInkTool(tool))
            toolState_.toggleInkPicker(tool);
        else
            toolState_.selectTool(tool);
    });
}

void ToolbarView::refresh() {
    const DrawingTool current = toolState_.currentTool();
    const DrawingTool selected = toolState_.armedCreationTool().value_or(current);
    const bool hints = toolState_.showToolbarShortcutHints();
    for (CompactToolButton* button : bar_->tools) {
        button->setSelected(button->tool() == selected);
        button->setShortcutHint(hints ? macKeyboardShortcutHint(button->tool()) : std::nullopt);
    }
    const bool inkTool = DrawingToolState::isInkTool(current);
    bar_->ink->setVisible(inkTool);
    bar_->ink->update();
    bar_->undo->setEnabled(toolState_.canUndo());
    bar_->redo->setEnabled(toolState_.canRedo());
    bar_->undo->update();
    bar_->redo->update();
    bar_->layoutButtons();

    const bool showEraser = current == DrawingTool::eraser && toolState_.isEraserSizePickerPresented();
    const bool showInk = inkTool && toolState_.isInkPickerPresented();
    eraserPicker_->refresh();
    inkPicker_->setColorScheme(colorScheme());
    inkPicker_->refresh();
    if (showEraser != eraserShown_) {
        eraserShown_ = showEraser;
        eraserAppear_.animateTo(showEraser ? 1 : 0);
    }
    if (showInk != inkShown_) {
        inkShown_ = showInk;
        inkAppear_.animateTo(showInk ? 1 : 0);
    }
    updateRing();
    layoutContent();
}

std::optional<QString> ToolbarView::tutorialHighlightLabel(DrawingTool tool) const {
    if (!onboarding_.isTutorialActive() || isInstallingLoadedCanvas_ ||
        onboarding_.recommendedTool() != tool || toolState_.currentTool() == tool)
        return std::nullopt;
    QString label = QStringLiteral("Select ") + QString::fromLatin1(displayName(tool));
    if (const auto hint = macKeyboardShortcutHint(tool))
        label += QStringLiteral(" (") + *hint + QStringLiteral(")");
    return label;
}

double ToolbarView::tutorialRingProgress(double secondsSinceReferenceDate) {
    const double phase = std::fmod(secondsSinceReferenceDate, ringPeriod);
    return (phase < 0 ? phase + ringPeriod : phase) / ringPeriod;
}

void ToolbarView::updateRing() {
    std::optional<DrawingTool> ringed;
    QString label;
    for (DrawingTool tool : toolbarTools(DrawingTools::isMacCatalyst))
        if (const auto text = tutorialHighlightLabel(tool)) {
            ringed = tool;
            label = *text;
            break;
        }
    const bool layoutChanged = ringed.has_value() != ringedTool_.has_value();
    ringedTool_ = ringed;
    ringLabel_ = label;
    if (ringed && !ringTimer_.isActive())
        ringTimer_.start();
    else if (!ringed)
        ringTimer_.stop();
    const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0 - referenceDateOffset;
    ringProgress_ = tutorialRingProgress(seconds);
    auto* overlay = findChild<QWidget*>(QStringLiteral("CanvasToolTutorialRing"), Qt::FindDirectChildrenOnly);
    if (auto* ring = static_cast<PaletteRingOverlay*>(overlay)) {
        std::optional<QRect> target;
        if (ringed)
            if (CompactToolButton* button = toolButton(*ringed))
                target = QRect(button->mapTo(this, QPoint(0, 0)), button->size());
        ring->set(target, label, ringProgress_);
    }
    if (layoutChanged)
        layoutContent();
}

QSize ToolbarView::sizeHint() const {
    int width = bar_->width();
    int pickers = 0;
    for (auto [picker, progress] : {std::pair<QWidget*, double>{eraserPicker_, eraserAppear_.value()},
                                    std::pair<QWidget*, double>{inkPicker_, inkAppear_.value()}}) {
        const bool inLayout = picker == eraserPicker_ ? eraserShown_ : inkShown_;
        if (inLayout || progress > 0.001) {
            width = std::max(width, picker->width());
            pickers = std::max(pickers, picker->height() - 2 * paletteShadowMargin + pickerSpacing);
        }
    }
    const int ring = ringedTool_ ? ringLabelSpace : 0;
    return {width, ring + pickers + bar_->height()};
}

void ToolbarView::layoutContent() {
    const QSize size = sizeHint();
    if (this->size() != size)
        resize(size);
    const int barTop = size.height() - bar_->height();
    bar_->move((size.width() - bar_->width()) / 2, barTop);
    for (auto [picker, appear, shown] :
         {std::tuple<QWidget*, SpringAnimation*, bool>{eraserPicker_, &eraserAppear_, eraserShown_},
          std::tuple<QWidget*, SpringAnimation*, bool>{inkPicker_, &inkAppear_, inkShown_}}) {
        const double p = std::clamp(appear->value(), 0.0, 1.0);
        const bool visible = shown || appear->isRunning();
        if (!visible || (p <= 0.001 && !shown)) {
            picker->hide();
            picker->setGraphicsEffect(nullptr);
            continue;
        }
        const int restingTop = barTop + 2 * paletteShadowMargin - pickerSpacing - picker->height();
        picker->move((size.width() - picker->width()) / 2,
                     restingTop + static_cast<int>(std::lround((1 - p) * pickerRise)));
        if (p < 0.999) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(picker->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(picker);
                picker->setGraphicsEffect(effect);
            }
            effect->setOpacity(p);
        } else {
            picker->setGraphicsEffect(nullptr);
        }
        picker->show();
    }
    if (auto* overlay =
            findChild<QWidget*>(QStringLiteral("CanvasToolTutorialRing"), Qt::FindDirectChildrenOnly)) {
        overlay->setGeometry(rect());
        overlay->raise();
    }
    emit geometryNeedsUpdate();
}

void ToolbarView::setMaximumBarWidth(int width) {
    if (bar_->maximumWidth == width)
        return;
    bar_->maximumWidth = width;
    bar_->layoutButtons();
    layoutContent();
}

QRegion ToolbarView::inputRegion() const {
    QRegion region(bar_->geometry());
    for (QWidget* picker : {static_cast<QWidget*>(eraserPicker_), static_cast<QWidget*>(inkPicker_)})
        if (!picker->isHidden())
            region += picker->geometry();
    if (ringedTool_)
        region += QRect(0, 0, width(), ringLabelSpace);
    return region;
}

void ToolbarView::openSwatchEditor(int position, const QColor& color) {
    editingSwatchIndex_ = position;
    swatchPickerColor_ = color;
    setShowSwatchColorPicker(true);
}

void ToolbarView::setShowSwatchColorPicker(bool shown) {
    if (shown == showSwatchColorPicker_)
        return;
    showSwatchColorPicker_ = shown;
    if (shown) {
        if (!swatchEditor_) {
            QWidget* host = window() != nullptr ? window() : this;
            swatchEditor_ = new VornModal(
                host, swatchEditorWidth, false,
                [this]() -> QWidget* {
                    return new ColorPickerView(
                        Binding<QColor>{[this] { return swatchPickerColor_; },
                                        [this](QColor color) { setSwatchPickerColor(color); }},
                        Binding<bool>{[this] { return showSwatchColorPicker_; },
                                      [this](bool value) { setShowSwatchColorPicker(value); }},
                        theme_);
                },
                theme_);
            connect(swatchEditor_, &VornModal::presentedChanged, this, [this](bool presented) {
                if (!presented)
                    setShowSwatchColorPicker(false);
            });
        }
        swatchEditor_->setPresented(true);
        return;
    }
    // Closed by any means: the edited swatch is forgotten.
    editingSwatchIndex_.reset();
    if (swatchEditor_ && swatchEditor_->isPresented())
        swatchEditor_->setPresented(false);
}

void ToolbarView::setSwatchPickerColor(const QColor& color) {
    if (color == swatchPickerColor_)
        return;
    swatchPickerColor_ = color;
    if (editingSwatchIndex_)
        toolState_.setPaletteColor(color, *editingSwatchIndex_);
}

bool ToolbarView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (widget && (widget == this || isAncestorOf(widget)) && mouse->button() == Qt::LeftButton &&
            (mouse->timestamp() != lastTapTimestamp_ || mouse->timestamp() == 0)) {
            lastTapTimestamp_ = mouse->timestamp();
            emit tapped();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ToolbarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        toolState_.restartAutoMinimizeTimer();
    }
}

void ToolbarView::paintEvent(QPaintEvent*) {}

} // namespace vorn
