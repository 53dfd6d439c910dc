#include "Vorn/Vault/Screens/VaultOpenView.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/sync/RESTVaultCatalogService.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornPresentationButton.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vorn {

namespace vault_open_view {

// One Vault of the list: its icon, name, status line and folder path on the
// surface colour; the whole row is the button.
class VaultOpenRowButton final : public QAbstractButton {
public:
    VaultOpenRowButton(VaultDirectory::Item item, ThemeManager& theme, QWidget* parent)
        : QAbstractButton(parent), item_(std::move(item)), theme_(theme) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(item_.name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const VaultDirectory::Item& item() const { return item_; }
    QSize sizeHint() const override { return {320, item_.folder ? 72 : 56}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ThemeProtocol& palette = theme_.selectedTheme();
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(background, palette.uiSurface);
        if (isDown())
            painter.fillPath(background, withOpacity(palette.nodeTitleTextColor, 0.06));
        const VaultOpenView::Status status = VaultOpenView::statusText(item_);
        const double midY = height() / 2.0;
        paintSymbol(painter, QRectF(16, midY - 10, 20, 20), status.symbol, palette.brandAccent);
        const double x = 16 + 20 + 16;
        const double textWidth = width() - x - 16;
        const QFont caption = captionFont();
        const QFontMetricsF body(bodyFont());
        const QFontMetricsF small(caption);
        const double total = body.height() + 4 + small.height() + (item_.folder ? 4 + small.height() : 0);
        double y = midY - total / 2;
        painter.setFont(bodyFont());
        painter.setPen(palette.nodeTitleTextColor);
        painter.drawText(QRectF(x, y, textWidth, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         body.elidedText(item_.name, Qt::ElideRight, textWidth));
        y += body.height() + 4;
        painter.setFont(caption);
        painter.setPen(palette.mutedTextColor);
        painter.drawText(QRectF(x, y, textWidth, small.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         status.text);
        if (item_.folder) {
            y += small.height() + 4;
            painter.drawText(QRectF(x, y, textWidth, small.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             small.elidedText(item_.folder->toLocalFile(), Qt::ElideMiddle, textWidth));
        }
    }

private:
    VaultDirectory::Item item_;
    ThemeManager& theme_;
};

VornPresentationButton* headerButton(const QString& title, ThemeManager& theme, QWidget* parent) {
    auto* button = new VornPresentationButton(title, false, false, theme, parent);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace vault_open_view

using vault_open_view::VaultOpenRowButton;

VaultOpenView::Status VaultOpenView::statusText(const VaultDirectory::Item& item) {
    const QString icon = item.isOnDevice ? QStringLiteral("folder") : QStringLiteral("icloud.and.arrow.down");
    if (!item.isOnDevice)
        return {QStringLiteral("In the cloud · Download"), icon};
    if (!item.folder)
        return {QStringLiteral("Folder not found · Locate"), icon};
    if (item.isInAccount)
        return {QStringLiteral("On this device · Synced"), icon};
    return {QStringLiteral("On this device"), icon};
}

VaultOpenView::VaultOpenView(VaultManager& vault, VaultDirectory& directory, VaultCoordinator& coordinator,
                             AuthState& auth, AuthCoordinator& authCoordinator, ThemeManager& theme,
                             std::function<void()> goBack, QWidget* parent)
    : QWidget(parent), vault_(vault), directory_(directory), coordinator_(coordinator), auth_(auth),
      authCoordinator_(authCoordinator), theme_(theme), goBack_(std::move(goBack)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    fade_ = new QGraphicsOpacityEffect(content_);
    fade_->setOpacity(0);
    content_->setGraphicsEffect(fade_);
    outer->addWidget(content_);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    backButton_ = vault_open_view::headerButton(QStringLiteral("Back"), theme_, content_);
    backButton_->setSymbol(QStringLiteral("chevron.left"));
    header->addWidget(backButton_);
    title_ = new QLabel(QStringLiteral("Open an Existing Vault"), content_);
    title_->setFont(titleFont());
    header->addWidget(title_);
    header->addStretch(1);
    refreshButton_ = vault_open_view::headerButton(QStringLiteral("Refresh"), theme_, content_);
    refreshButton_->setSymbol(QStringLiteral("arrow.clockwise"));
    header->addWidget(refreshButton_);
    column->addLayout(header);
    subtitle_ =
        new QLabel(QStringLiteral("Your vaults on this device and in your account appear here."), content_);
    subtitle_->setFont(bodyFont());
    subtitle_->setWordWrap(true);
    column->addWidget(subtitle_);
    refreshingLabel_ = new QLabel(QStringLiteral("Refreshing Vaults…"), content_);
    refreshingLabel_->setFont(captionFont());
    column->addWidget(refreshingLabel_);
    errorCallout_ = new ErrorCallout(QString(), QStringLiteral("exclamationmark.triangle.fill"),
                                     captionFont(), theme_, content_);
    column->addWidget(errorCallout_);
    signInButton_ = new VornPresentationButton(QStringLiteral("Sign in to see your synced Vaults"), false,
                                               false, theme_, content_);
    signInButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(signInButton_, 0, Qt::AlignLeft);

    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    rowsHost_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    rowsLayout_->addStretch(1);
    scroll->setWidget(rowsHost_);
    // The list's own background stays hidden: the screen's shows through.
    // (Setting the widget turns its background filling on, so it goes after.)
    rowsHost_->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    emptyLabel_ = new QLabel(QStringLiteral("No existing Vaults on your account and device"), scroll);
    emptyLabel_->setFont(titleFont());
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setWordWrap(true);

    connect(backButton_, &QAbstractButton::clicked, this, [this] {
        if (goBack_)
            goBack_();
    });
    connect(refreshButton_, &QAbstractButton::clicked, this, &VaultOpenView::startRefresh);
    connect(signInButton_, &QAbstractButton::clicked, this, [this] { authCoordinator_.presentSignIn(); });
    // The account's list follows the session.
    connect(&auth_, &AuthState::sessionChanged, this, [this] {
        sync();
        if (isVisible())
            startRefresh();
    });
    connect(&directory_, &VaultDirectory::remoteVaultsChanged, this, &VaultOpenView::rebuildRows);
    connect(&directory_, &VaultDirectory::refreshErrorChanged, this, &VaultOpenView::sync);
    connect(&coordinator_, &VaultCoordinator::changed, this, &VaultOpenView::sync);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &VaultOpenView::applyTheme);
    applyTheme();
    rebuildRows();
}

VaultOpenView::~VaultOpenView() = default;

double VaultOpenView::contentOpacity() const {
    return fade_->opacity();
}

std::vector<VaultDirectory::Item> VaultOpenView::items() const {
    std::vector<VaultDirectory::LocalVault> local;
    if (auto all = vault_.sidecarStore().loadAll())
        for (const VaultSidecarStore::Entry& entry : *all)
            local.emplace_back(entry.record, entry.url);
    return directory_.items(local);
}

void VaultOpenView::rebuildRows() {
    while (rowsLayout_->count() > 1) {
        QLayoutItem* item = rowsLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const VaultDirectory::Item& item : items()) {
        auto* row = new VaultOpenRowButton(item, theme_, rowsHost_);
        connect(row, &QAbstractButton::clicked, this, [this, item] { choose(item); });
        rowsLayout_->insertWidget(index++, row);
    }
    sync();
}

void VaultOpenView::choose(const VaultDirectory::Item& item) {
    coordinator_.chooseVaultFolder(item);
}

void VaultOpenView::sync() {
    const bool signedIn = auth_.session().has_value();
    refreshingLabel_->setVisible(isRefreshing_);
    const bool showError = directory_.refreshError() && !directory_.refreshError()->isEmpty() && signedIn;
    errorCallout_->setVisible(showError);
    if (showError)
        errorCallout_->setMessage(*directory_.refreshError());
    signInButton_->setVisible(!signedIn);
    refreshButton_->setEnabled(!isRefreshing_);
    const bool empty = rowsLayout_->count() <= 1;
    emptyLabel_->setVisible(empty && !isRefreshing_);
    if (auto* scroll = emptyLabel_->parentWidget())
        emptyLabel_->setGeometry(0, 0, scroll->width(), std::max(80, scroll->height()));
    setEnabled(showsDirectory_ && !coordinator_.isChoosingVault() && !coordinator_.isSwitchingVault());
}

void VaultOpenView::startRefresh() {
    auto task = refresh();
    (void)task;
}

QCoro::Task<> VaultOpenView::refresh() {
    if (isRefreshing_)
        co_return;
    isRefreshing_ = true;
    sync();
    QPointer<VaultOpenView> self(this);
    std::optional<QString> token;
    if (auth_.session())
        token = auth_.session()->accessToken;
    if (catalog_) {
        co_await directory_.refresh(token, *catalog_);
    } else {
        RESTVaultCatalogService catalog;
        co_await directory_.refresh(token, catalog);
    }
    if (!self)
        co_return;
    coordinator_.adoptAccountVaultName(directory_.remoteVaults());
    isRefreshing_ = false;
    rebuildRows();
}

void VaultOpenView::applyTheme() {
    const ThemeProtocol& palette = theme_.selectedTheme();
    const QString text = palette.nodeTitleTextColor.name(QColor::HexArgb);
    const QString muted = palette.mutedTextColor.name(QColor::HexArgb);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(text));
    subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    refreshingLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    emptyLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    update();
}

void VaultOpenView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuildRows();
    startRefresh();
    auto* fadeIn = new QVariantAnimation(this);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->setDuration(320);
    fadeIn->setEasingCurve(QEasingCurve::OutCubic);
    connect(fadeIn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { fade_->setOpacity(value.toDouble()); });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    showsDirectory_ = true;
    sync();
}

void VaultOpenView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    showsDirectory_ = false;
    fade_->setOpacity(0);
    sync();
}

void VaultOpenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme_.selectedTheme().canvasBgColor);
}

} // namespace vorn
