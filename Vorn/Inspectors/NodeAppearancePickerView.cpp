#include "Vorn/Inspectors/NodeAppearancePickerView.h"

#include "Vorn/Inspectors/InspectorControls.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornModal.h"
#include "Vorn/views/VornPresentationButton.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace vorn {

namespace appearance_picker_detail {

constexpr int tileSide = 84;
constexpr int tileGap = 10;

// The tiles of one section, in as many 84-point columns as fit, centred.
class AppearanceGrid final : public QWidget {
public:
    AppearanceGrid(std::vector<NodeAppearance> appearances, NodeAppearancePickerState& state,
                   ThemeManager& theme, std::function<void(NodeAppearance)> tap, QWidget* parent)
        : QWidget(parent), appearances_(std::move(appearances)), state_(state), theme_(theme),
          tap_(std::move(tap)) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setCursor(Qt::PointingHandCursor);
    }

    const std::vector<NodeAppearance>& appearances() const { return appearances_; }

    int columns(int width) const { return std::max(1, (width + tileGap) / (tileSide + tileGap)); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int n = static_cast<int>(appearances_.size());
        const int rows = (n + columns(width) - 1) / columns(width);
        return rows * tileSide + std::max(0, rows - 1) * tileGap;
    }
    QSize sizeHint() const override {
        return {4 * tileSide + 3 * tileGap, heightForWidth(4 * tileSide + 3 * tileGap)};
    }

    QRect tileRect(std::size_t index) const {
        const int c = columns(width());
        const int used = c * tileSide + (c - 1) * tileGap;
        const int left = std::max(0, (width() - used) / 2);
        const int row = static_cast<int>(index) / c;
        const int col = static_cast<int>(index) % c;
        return QRect(left + col * (tileSide + tileGap), row * (tileSide + tileGap), tileSide, tileSide);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        for (std::size_t i = 0; i < appearances_.size(); ++i)
            if (tileRect(i).contains(event->position().toPoint())) {
                tap_(appearances_[i]);
                return;
            }
    }

    void paintEvent(QPaintEvent*) override {
        const ThemeProtocol& theme = theme_.selectedTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont name = systemFont(11, QFont::DemiBold);
        for (std::size_t i = 0; i < appearances_.size(); ++i) {
            const NodeAppearance a = appearances_[i];
            const QRectF tile(tileRect(i));
            const bool selected = a == state_.selectedAppearance();
            const QPainterPath shape = continuousRoundedRect(tile, 12);
            painter.fillPath(shape, selected ? withOpacity(theme.brandAccent, 0.16)
                                             : withOpacity(theme.nodeBgColor, 0.55));
            strokeInside(painter, tile, 12, selected ? theme.brandAccent : theme.nodeBorderColor, 1);
            // Glyph (30 high) and name (76 × 28), 7 apart, centred as a stack.
            const double stack = 30 + 7 + 28;
            const double top = tile.top() + (tile.height() - stack) / 2;
            paintSymbol(painter, QRectF(tile.center().x() - 12, top + 3, 24, 24), nodeAppearanceGlyph(a),
                        theme.nodeTitleTextColor);
            painter.setFont(name);
            painter.setPen(theme.nodeTitleTextColor);
            painter.drawText(QRectF(tile.center().x() - 38, top + 37, 76, 28),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, displayName(a));
        }
    }

private:
    std::vector<NodeAppearance> appearances_;
    NodeAppearancePickerState& state_;
    ThemeManager& theme_;
    std::function<void(NodeAppearance)> tap_;
};

QFont sectionHeadingFont() {
    QFont font = systemFont(12, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

} // namespace appearance_picker_detail

NodeAppearancePickerView::NodeAppearancePickerView(NoteNode node, std::function<void(NodeAppearance)> onApply,
                                                   QSettings& settings, std::function<void()> close,
                                                   ThemeManager& theme, QWidget* parent)
    : QWidget(parent), close_(std::move(close)), theme_(theme) {
    state_ = std::make_unique<NodeAppearancePickerState>(
        std::move(node), std::move(onApply), [this] { dismiss(); }, settings);
    setFixedHeight(panelHeight);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* title = new ThemedText(
        QStringLiteral("Change Appearance"), titleFont(),
        [](const ThemeProtocol& t) { return t.nodeTitleTextColor; }, theme_, this);
    auto* titleBox = new QHBoxLayout;
    titleBox->setContentsMargins(20, 20, 20, 20);
    titleBox->addWidget(title);
    stack->addLayout(titleBox);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    styleScrollIndicators(*scroll, theme_);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    search_ = new QLineEdit(content);
    search_->setPlaceholderText(QStringLiteral("Search appearances"));
    search_->setFont(bodyFont());
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_->setSearch(text);
        rebuildSections();
    });
    column->addWidget(search_);

    SymbolTextButton::Look resetLook;
    resetLook.font = systemFont(12, QFont::DemiBold);
    resetLook.color = [](const ThemeProtocol& t) { return t.brandAccent; };
    auto* reset = new SymbolTextButton(QStringLiteral("Reset to Card"), resetLook, theme_, content);
    connect(reset, &QAbstractButton::clicked, this, [this] {
        state_->resetToCard();
        for (QWidget* grid : grids_)
            grid->update();
    });
    reset_ = reset;
    column->addWidget(reset, 0, Qt::AlignLeft);

    sections_ = new QVBoxLayout;
    sections_->setSpacing(18);
    column->addLayout(sections_);
    column->addStretch(1);
    scroll->setWidget(content);
    stack->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    footer->setSpacing(12);
    footer->addStretch(1);
    cancel_ = new VornPresentationButton(QStringLiteral("Cancel"), false, false, theme_, this);
    done_ = new VornPresentationButton(QStringLiteral("Done"), true, false, theme_, this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { state_->cancel(); });
    connect(done_, &QAbstractButton::clicked, this, [this] { state_->done(); });
    footer->addWidget(cancel_);
    footer->addWidget(done_);
    stack->addLayout(footer);

    const auto restyle = [this] {
        const ThemeProtocol& t = theme_.selectedTheme();
        search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                              "border-radius: 12px; padding: 10px; }")
                                   .arg(t.nodeBgColor.name(QColor::HexArgb), t.nodeTitleTextColor.name(),
                                        t.brandAccent.name(QColor::HexArgb)));
        update();
    };
    restyle();
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, restyle);
    rebuildSections();
}

void NodeAppearancePickerView::rebuildSections() {
    clearLayout(sections_);
    grids_.clear();
    const auto tapTile = [this](NodeAppearance a) { tap(a); };
    for (const NodeAppearancePickerSection& section : state_->sections()) {
        auto* box = new QVBoxLayout;
        box->setSpacing(10);
        box->addWidget(new ThemedText(
            section.title.toUpper(), appearance_picker_detail::sectionHeadingFont(),
            [](const ThemeProtocol& t) { return t.mutedTextColor; }, theme_, sections_->parentWidget()));
        if (!section.appearances.empty()) {
            auto* grid = new appearance_picker_detail::AppearanceGrid(section.appearances, *state_, theme_,
                                                                      tapTile, sections_->parentWidget());
            box->addWidget(grid);
            grids_.push_back(grid);
        }
        sections_->addLayout(box);
    }
}

QRect NodeAppearancePickerView::tileRect(std::size_t section, NodeAppearance appearance) const {
    if (section >= grids_.size())
        return {};
    auto* grid = static_cast<appearance_picker_detail::AppearanceGrid*>(grids_[section]);
    const auto& list = grid->appearances();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == appearance) {
            const QRect r = grid->tileRect(i);
            return QRect(grid->mapTo(this, r.topLeft()), r.size());
        }
    return {};
}

void NodeAppearancePickerView::tap(NodeAppearance appearance) {
    state_->pick(appearance);
    for (QWidget* grid : grids_)
        grid->update();
}

void NodeAppearancePickerView::dismiss() {
    if (auto dismissal = VornModal::presentationDismiss(this)) {
        dismissal();
        return;
    }
    if (close_)
        close_();
}

void NodeAppearancePickerView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        state_->cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        state_->done();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NodeAppearancePickerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme_.selectedTheme().uiSurface);
}

} // namespace vorn
