#include "Vorn/Vault/Screens/VaultStartView.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Screens/VaultOpenView.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/sync/RESTVaultCatalogService.h"
#include "Vorn/views/VornPresentationButton.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vorn {

VaultStartView::VaultStartView(VaultManager& vault, VaultDirectory& directory, VaultCoordinator& coordinator,
                               AuthState& auth, AuthCoordinator& authCoordinator, ThemeManager& theme,
                               QWidget* parent)
    : QWidget(parent), vault_(vault), directory_(directory), coordinator_(coordinator), auth_(auth),
      authCoordinator_(authCoordinator), theme_(theme) {
    setup_ = new QWidget(this);
    auto* outer = new QVBoxLayout(setup_);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* column = new QWidget(setup_);
    column->setMaximumWidth(420);
    auto* groups = new QVBoxLayout(column);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    title_ = new QLabel(QStringLiteral("Set up a Vault"), column);
    title_->setFont(titleFont());
    title_->setAlignment(Qt::AlignCenter);
    message_ = new QLabel(QStringLiteral("A Vault is where your files and canvases exist"), column);
    message_->setFont(bodyFont());
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    header->addWidget(title_);
    header->addWidget(message_);
    groups->addLayout(header);

    actions_ = new QWidget(column);
    auto* rows = new QVBoxLayout(actions_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    create_ = new VornPresentationButton(QStringLiteral("Create a Vault…"), true, false, theme_, actions_);
    open_ =
        new VornPresentationButton(QStringLiteral("Open an Existing Vault"), false, false, theme_, actions_);
    for (VornPresentationButton* button : {create_, open_}) {
        button->setMinimumHeight(40); // the large control size
        rows->addWidget(button);
    }
    caption_ = new QLabel(actions_);
    caption_->setFont(captionFont());
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setWordWrap(true);
    rows->addWidget(caption_);
    groups->addWidget(actions_);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    setupOpacity_ = new QGraphicsOpacityEffect(setup_);
    setupOpacity_->setOpacity(0);
    setup_->setGraphicsEffect(setupOpacity_);
    setup_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(320);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setupOpacity_->setOpacity(value.toDouble()); });

    connect(create_, &QAbstractButton::clicked, this, &VaultStartView::createVault);
    connect(open_, &QAbstractButton::clicked, this, &VaultStartView::showExistingVaults);
    connect(&coordinator_, &VaultCoordinator::changed, this, &VaultStartView::sync);
    connect(&vault_, &VaultManager::isInitializedChanged, this, &VaultStartView::sync);
    connect(&directory_, &VaultDirectory::remoteVaultsChanged, this, &VaultStartView::sync);
    connect(&auth_, &AuthState::sessionChanged, this, [this] {
        sync();
        if (showsSetup_)
            refreshDirectory();
    });
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &VaultStartView::applyTheme);
    applyTheme();
    sync();
}

VaultStartView::~VaultStartView() = default;

bool VaultStartView::directoryIsEmpty() const {
    std::vector<VaultDirectory::LocalVault> local;
    if (auto all = vault_.sidecarStore().loadAll())
        for (const VaultSidecarStore::Entry& entry : *all)
            local.emplace_back(entry.record, entry.url);
    return directory_.items(local).empty();
}

QString VaultStartView::captionText() const {
    return auth_.session()
               ? QStringLiteral("Open a Vorn Vault already on this device.")
               : QStringLiteral("Open a Vorn Vault already on this device or sync it from another device");
}

double VaultStartView::setupOpacity() const {
    return setupOpacity_->opacity();
}

void VaultStartView::createVault() {
    coordinator_.pickVaultFolder(true, true, auth_.session().has_value());
}

void VaultStartView::showExistingVaults() {
    showsExistingVaults_ = true;
    sync();
}

void VaultStartView::sync() {
    const bool vaultOpen = vault_.isInitialized();
    const bool existing = !vaultOpen && showsExistingVaults_;
    if (existing && !openView_) {
        openView_ = new VaultOpenView(
            vault_, directory_, coordinator_, auth_, authCoordinator_, theme_,
            [self = QPointer<VaultStartView>(this)] {
                if (!self)
                    return;
                self->showsExistingVaults_ = false;
                self->sync();
            },
            this);
        if (catalog_)
            openView_->setCatalog(catalog_);
        openView_->setGeometry(rect());
        openView_->show();
    } else if (!existing && openView_) {
        openView_->hide();
        openView_->deleteLater();
        openView_ = nullptr;
    }
    const bool setup = !vaultOpen && !showsExistingVaults_;
    if (setup != setup_->isVisible()) {
        setup_->setVisible(setup);
        if (setup && isVisible())
            fadeIn();
        else if (!setup)
            showsSetup_ = false;
    }
    actions_->setEnabled(!coordinator_.isChoosingVault());
    caption_->setText(captionText());
    caption_->setVisible(directoryIsEmpty());
    update();
}

void VaultStartView::fadeIn() {
    showsSetup_ = false;
    fade_->stop();
    setupOpacity_->setOpacity(0);
    setup_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    refreshDirectory();
    // On the next turn, as a started task runs: the column starts
    // transparent and takes no input until then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!setup_->isVisible())
                return;
            showsSetup_ = true;
            setup_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            if (reduceMotion_) {
                setupOpacity_->setOpacity(1);
                return;
            }
            fade_->setStartValue(0.0);
            fade_->setEndValue(1.0);
            fade_->start();
        },
        Qt::QueuedConnection);
}

void VaultStartView::refreshDirectory() {
    static RESTVaultCatalogService rest;
    VaultCatalogService& catalog = catalog_ ? *catalog_ : rest;
    const std::optional<QString> token =
        auth_.session() ? std::optional<QString>(auth_.session()->accessToken) : std::nullopt;
    auto task = directory_.refresh(token, catalog);
    (void)task;
}

void VaultStartView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (setup_->isVisible())
        fadeIn();
}

void VaultStartView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    fade_->stop();
    showsSetup_ = false;
    setupOpacity_->setOpacity(0);
    setup_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void VaultStartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setup_->setGeometry(rect());
    if (openView_)
        openView_->setGeometry(rect());
}

void VaultStartView::applyTheme() {
    const ThemeProtocol& palette = theme_.selectedTheme();
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(palette.nodeTitleTextColor.name(QColor::HexArgb)));
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(palette.mutedTextColor.name(QColor::HexArgb)));
    caption_->setStyleSheet(QStringLiteral("color: %1;").arg(palette.mutedTextColor.name(QColor::HexArgb)));
    update();
}

void VaultStartView::paintEvent(QPaintEvent*) {
    // Nothing while a Vault is open; the open screen paints itself.
    if (vault_.isInitialized())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), theme_.selectedTheme().canvasBgColor);
}

} // namespace vorn
