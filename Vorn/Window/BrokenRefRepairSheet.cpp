#include "Vorn/Window/BrokenRefRepairSheet.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/BrokenLinkDetector.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Window/WindowPanels.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/SymbolImage.h"
#include "VornCore/Vault/PathUtils.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

namespace vorn {

namespace {

constexpr int repairCardWidth = 420;
constexpr int repairCardPadding = 22;
constexpr int repairShadowRoom = 36; // the card's shadow: radius 24, 12 down

// A repair button: a symbol and a title, as wide as the card, 36 high.
class RepairSheetButton final : public QAbstractButton {
public:
    enum class Style { prominent, tinted, destructive, plain };

    RepairSheetButton(QString title, QString symbol, Style style, ThemeManager& theme, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), style_(style), theme_(theme) {
        setText(std::move(title));
        setFont(bodyFont());
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(style == Style::plain ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                      QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int symbolWidth = symbol_.isEmpty() ? 0 : metrics.height() + 8;
        return {metrics.horizontalAdvance(text()) + symbolWidth + 32, std::max(36, metrics.height() + 16)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeProtocol& palette = theme_.selectedTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = Qt::transparent, stroke = Qt::transparent, ink = palette.nodeTitleTextColor;
        switch (style_) {
        case Style::prominent:
            fill = palette.brandAccent;
            ink = Qt::white;
            break;
        case Style::tinted:
            fill = palette.nodeTitleTextColor;
            fill.setAlphaF(0.12f);
            break;
        case Style::destructive:
            fill = palette.errorSurfaceColor;
            stroke = palette.errorTextColor;
            stroke.setAlphaF(0.5f);
            ink = palette.errorTextColor;
            break;
        case Style::plain:
            ink = palette.mutedTextColor;
            break;
        }
        if (isDown())
            fill = fill.alpha() == 0 ? fill : fill.darker(112);
        if (!isEnabled())
            painter.setOpacity(0.45);
        QPainterPath shape;
        shape.addRoundedRect(face, 10, 10);
        painter.fillPath(shape, fill);
        if (stroke.alpha() > 0)
            painter.strokePath(shape, QPen(stroke, 1));

        const QFontMetricsF metrics(font());
        const double symbolSide = symbol_.isEmpty() ? 0 : metrics.height();
        const double gap = symbol_.isEmpty() ? 0 : 8;
        const double textWidth =
            std::min(metrics.horizontalAdvance(text()), face.width() - symbolSide - gap - 24);
        const double left = face.center().x() - (symbolSide + gap + textWidth) / 2;
        if (!symbol_.isEmpty())
            paintSymbol(painter, QRectF(left, face.center().y() - symbolSide / 2, symbolSide, symbolSide),
                        symbol_, ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(left + symbolSide + gap, face.top(), textWidth + 1, face.height()),
                         Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(text(), Qt::ElideRight, textWidth + 1));
    }

private:
    QString symbol_;
    Style style_;
    ThemeManager& theme_;
};

QFont repairHeadlineFont() {
    QFont font = bodyFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont repairMonospacedCaption() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(captionFont().pointSizeF());
    return font;
}

QString repairColor(const QColor& color) {
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

} // namespace

BrokenRefRepairSheet::BrokenRefRepairSheet(RepairSheetSubject brokenRef, CanvasState* canvasState,
                                           QUrl currentCanvasPath, BrokenRefDetector& detector,
                                           ThemeManager& theme, ToastManager& toasts, QWidget* parent)
    : QWidget(parent), brokenRef_(std::move(brokenRef)), canvasState_(canvasState),
      currentCanvasPath_(std::move(currentCanvasPath)), detector_(detector), theme_(theme), toasts_(toasts) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(repairShadowRoom + repairCardPadding, repairShadowRoom + repairCardPadding,
                               repairShadowRoom + repairCardPadding, repairShadowRoom + repairCardPadding);
    column->setSpacing(18);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    symbol_ = new QLabel(this);
    symbol_->setFixedSize(34, 34);
    header->addWidget(symbol_, 0, Qt::AlignHCenter);
    title_ = new QLabel(brokenRef_.node.displayTitle() + QStringLiteral(" has no file"), this);
    title_->setFont(repairHeadlineFont());
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    header->addWidget(title_);
    if (brokenRef_.node.ref && !brokenRef_.node.ref->isEmpty()) {
        reference_ = new QLabel(this);
        reference_->setFont(repairMonospacedCaption());
        reference_->setAlignment(Qt::AlignHCenter);
        const QFontMetrics metrics(reference_->font());
        reference_->setText(metrics.elidedText(*brokenRef_.node.ref, Qt::ElideMiddle,
                                               repairCardWidth - 2 * repairCardPadding));
        reference_->setToolTip(*brokenRef_.node.ref);
        header->addWidget(reference_);
    }
    column->addLayout(header);

    callout_ = new ErrorCallout(QString(), QStringLiteral("exclamationmark.circle.fill"), captionFont(),
                                theme_, this);
    callout_->hide();
    column->addWidget(callout_);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    relink_ = new RepairSheetButton(QStringLiteral("Relink to the moved file"), QStringLiteral("link"),
                                    RepairSheetButton::Style::prominent, theme_, this);
    create_ = new RepairSheetButton(QStringLiteral("Create it here again"), QStringLiteral("doc.badge.plus"),
                                    RepairSheetButton::Style::tinted, theme_, this);
    remove_ = new RepairSheetButton(QStringLiteral("Remove from Canvas"), QStringLiteral("minus.circle"),
                                    RepairSheetButton::Style::destructive, theme_, this);
    buttons->addWidget(relink_);
    buttons->addWidget(create_);
    buttons->addWidget(remove_);
    column->addLayout(buttons);

    note_ =
        new QLabel(QStringLiteral("Relinking accepts a file named ") + expectedName() +
                       QStringLiteral(", so wikilinks to it keep resolving. Other Canvases showing this Note "
                                      "follow the repair."),
                   this);
    note_->setFont(captionFont());
    note_->setAlignment(Qt::AlignHCenter);
    note_->setWordWrap(true);
    column->addWidget(note_);

    cancel_ = new RepairSheetButton(QStringLiteral("Cancel"), QString(), RepairSheetButton::Style::plain,
                                    theme_, this);
    column->addWidget(cancel_, 0, Qt::AlignHCenter);

    connect(relink_, &QAbstractButton::clicked, this, &BrokenRefRepairSheet::chooseFileToRelink);
    connect(create_, &QAbstractButton::clicked, this, [this] {
        auto task = createAgain();
        (void)task;
    });
    connect(remove_, &QAbstractButton::clicked, this, &BrokenRefRepairSheet::removeFromCanvas);
    connect(cancel_, &QAbstractButton::clicked, this, &BrokenRefRepairSheet::cancel);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &BrokenRefRepairSheet::cancel);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &BrokenRefRepairSheet::restyle);
    restyle();

    pickFile = [this]() -> std::optional<QUrl> {
        const QString picked = QFileDialog::getOpenFileName(
            this, QString(), QString(), QStringLiteral("Notes (*.md *.txt);;All files (*)"));
        if (picked.isEmpty())
            return std::nullopt;
        return QUrl::fromLocalFile(picked);
    };
    setFixedWidth(repairCardWidth + 2 * repairShadowRoom);
    sync();
}

QString BrokenRefRepairSheet::expectedName() const {
    return QFileInfo(brokenRef_.expectedPath).fileName();
}

QSize BrokenRefRepairSheet::sizeHint() const {
    return {repairCardWidth + 2 * repairShadowRoom,
            layout()->heightForWidth(repairCardWidth + 2 * repairShadowRoom)};
}

void BrokenRefRepairSheet::restyle() {
    const ThemeProtocol& palette = theme_.selectedTheme();
    title_->setStyleSheet(repairColor(palette.nodeTitleTextColor));
    if (reference_)
        reference_->setStyleSheet(repairColor(palette.mutedTextColor));
    note_->setStyleSheet(repairColor(palette.mutedTextColor));
    update();
}

void BrokenRefRepairSheet::setRepairError(std::optional<QString> message) {
    repairError_ = std::move(message);
    sync();
}

void BrokenRefRepairSheet::setRepairing(bool repairing) {
    isRepairing_ = repairing;
    sync();
}

void BrokenRefRepairSheet::sync() {
    callout_->setVisible(repairError_.has_value());
    if (repairError_)
        callout_->setMessage(*repairError_);
    for (QAbstractButton* button : {relink_, create_, remove_})
        button->setEnabled(!isRepairing_);
    if (layout())
        layout()->activate();
    resize(sizeHint());
    update();
}

void BrokenRefRepairSheet::chooseFileToRelink() {
    setRepairError(std::nullopt);
    const std::optional<QUrl> picked = pickFile ? pickFile() : std::nullopt;
    if (!picked)
        return;
    auto task = relink(*picked);
    (void)task;
}

QCoro::Task<> BrokenRefRepairSheet::relink(QUrl file) {
    setRepairError(std::nullopt);
    const QString name = QFileInfo(file.toLocalFile()).fileName();
    const std::optional<QUrl>& root = detector_.vaultManager().vaultPath();
    if (name != expectedName()) {
        setRepairError(QStringLiteral("That file is ") + name + QStringLiteral(". This Node needs ") +
                       expectedName() + QStringLiteral("."));
        co_return;
    }
    if (root && !PathUtils::isPath(file, *root)) {
        setRepairError(QStringLiteral("Choose a file inside this Vault."));
        co_return;
    }
    // Named before the co_await: g++ 12 destroys a braced temporary of an
    // awaited expression twice.
    RepairOption located{RepairOption::Locate{file}};
    co_await repair(std::move(located));
}

QCoro::Task<> BrokenRefRepairSheet::createAgain() {
    setRepairError(std::nullopt);
    RepairOption created{RepairOption::Create{QUrl::fromLocalFile(brokenRef_.expectedPath)}};
    co_await repair(std::move(created));
}

QCoro::Task<> BrokenRefRepairSheet::repair(RepairOption option) {
    if (!brokenRef_.node.ref || brokenRef_.node.ref->isEmpty()) {
        setRepairError(QStringLiteral("This Node has no file reference to repair."));
        co_return;
    }
    setRepairing(true);
    QPointer<BrokenRefRepairSheet> self(this);
    const std::function<void()> repaired = onRepaired, dismiss = onDismiss;
    QPointer<CanvasContent> content = canvasState_ ? &canvasState_->content() : nullptr;
    auto result = co_await detector_.repairAllLinks(*brokenRef_.node.ref, std::move(option), content,
                                                    currentCanvasPath_);
    if (!self) {
        if (result && repaired)
            repaired();
        co_return;
    }
    if (!result) {
        setRepairError(result.error().errorDescription());
    } else {
        if (result->repairedCount > 0)
            toasts_.show(ToastData{
                QUuid::createUuid(), result->summary(), ToastStyle::success, 3.0, std::nullopt, {}});
        if (repaired)
            repaired();
        if (dismiss)
            dismiss();
        if (!self)
            co_return;
    }
    setRepairing(false);
}

void BrokenRefRepairSheet::removeFromCanvas() {
    if (canvasState_)
        canvasState_->deleteNodes({brokenRef_.node.id}, QStringLiteral("Delete Node"), true);
    // Either callback may remove the sheet.
    const std::function<void()> repaired = onRepaired, dismiss = onDismiss;
    if (repaired)
        repaired();
    if (dismiss)
        dismiss();
}

void BrokenRefRepairSheet::cancel() {
    const std::function<void()> dismiss = onDismiss;
    if (dismiss)
        dismiss();
}

void BrokenRefRepairSheet::paintEvent(QPaintEvent*) {
    const ThemeProtocol& palette = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(rect()).adjusted(repairShadowRoom, repairShadowRoom, -repairShadowRoom, -repairShadowRoom);
    QPainterPath shape;
    shape.addRoundedRect(card, 24, 24);
    // A soft shadow 12 below the card, fading over 24.
    for (int step = 12; step >= 1; --step) {
        QPainterPath ring;
        const double grow = step * 2.0;
        ring.addRoundedRect(card.translated(0, 12).adjusted(-grow, -grow, grow, grow), 24 + grow, 24 + grow);
        painter.fillPath(ring, QColor(0, 0, 0, int(0.18 * 255 / 12.0 * (1.0 - step / 13.0))));
    }
    painter.fillPath(shape, palette.uiSurface);
    QColor border = palette.nodeBorderColor;
    border.setAlphaF(0.4f);
    painter.strokePath(shape, QPen(border, 1));
    const QRectF symbol = QRectF(symbol_->geometry()).adjusted(2, 2, -2, -2);
    paintSymbol(painter, symbol, QStringLiteral("doc.questionmark"), palette.errorTextColor);
}

void installBrokenRefRepairSheet(BrokenRefDetector& detector, ThemeManager& theme, ToastManager& toasts) {
    BrokenRefDetector* repairs = &detector;
    ThemeManager* palette = &theme;
    ToastManager* told = &toasts;
    registeredWindowPanels().repairSheet.make = [repairs, palette,
                                                 told](const RepairSheetInputs& inputs) -> QWidget* {
        auto* sheet = new BrokenRefRepairSheet(inputs.brokenRef, inputs.canvasState, inputs.currentCanvasPath,
                                               *repairs, *palette, *told);
        sheet->onDismiss = inputs.onDismiss;
        sheet->onRepaired = inputs.onRepaired;
        return sheet;
    };
}

} // namespace vorn
