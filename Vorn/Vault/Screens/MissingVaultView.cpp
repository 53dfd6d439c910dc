#include "Vorn/Vault/Screens/MissingVaultView.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornPresentationButton.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace vorn {

MissingVaultView::MissingVaultView(VaultCoordinator::MissingVault missing, QSet<QUuid> accountVaultIDs,
                                   VaultCoordinator& coordinator, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), missing_(std::move(missing)), accountVaultIDs_(std::move(accountVaultIDs)),
      coordinator_(coordinator), theme_(theme) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->addStretch(1);
    auto* content = new QWidget(this);
    content->setMaximumWidth(420);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    symbol_ = new QLabel(content);
    symbol_->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol_);
    title_ = new QLabel(titleText(), content);
    title_->setFont(systemFont(22, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    column->addWidget(title_);
    message_ =
        new QLabel(QStringLiteral("Its folder was moved, renamed, or deleted. Edits made on this device are "
                                  "kept until you reconnect it."),
                   content);
    message_->setFont(bodyFont());
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    column->addWidget(message_);
    buttons_ = new QWidget(content);
    auto* buttonColumn = new QVBoxLayout(buttons_);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(12);
    locate_ = new VornPresentationButton(QStringLiteral("Locate Folder…"), true, false, theme_, buttons_);
    download_ = new VornPresentationButton(QStringLiteral("Download Again…"), false, false, theme_, buttons_);
    openAnother_ =
        new VornPresentationButton(QStringLiteral("Open Another Vault"), false, false, theme_, buttons_);
    for (VornPresentationButton* button : {locate_, download_, openAnother_})
        buttonColumn->addWidget(button);
    column->addWidget(buttons_);
    outer->addWidget(content, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(locate_, &QAbstractButton::clicked, this, &MissingVaultView::locateFolder);
    connect(download_, &QAbstractButton::clicked, this, &MissingVaultView::downloadAgain);
    connect(openAnother_, &QAbstractButton::clicked, this, &MissingVaultView::openAnotherVault);
    connect(&coordinator_, &VaultCoordinator::changed, this, &MissingVaultView::sync);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &MissingVaultView::applyTheme);
    applyTheme();
    sync();
}

QString MissingVaultView::titleText() const {
    return QStringLiteral("“") + missing_.name + QStringLiteral("” can't be found");
}

void MissingVaultView::setAccountVaultIDs(QSet<QUuid> ids) {
    accountVaultIDs_ = std::move(ids);
    sync();
}

void MissingVaultView::sync() {
    download_->setVisible(accountVaultIDs_.contains(missing_.id));
    buttons_->setEnabled(!coordinator_.isChoosingVault());
}

void MissingVaultView::choose(bool download) {
    if (coordinator_.isChoosingVault())
        return;
    coordinator_.setIsChoosingVault(true);
    QPointer<VaultCoordinator> coordinator(&coordinator_);
    // Locating asks for the existing folder; downloading for a new one in
    // Documents, named after the Vault.
    coordinator_.chooseFolder(
        download, download, download ? std::optional<QString>(missing_.name) : std::nullopt,
        [coordinator, download, id = missing_.id](std::optional<QUrl> folder, std::optional<QString> error) {
            VaultCoordinator::handlePickedVaultFolder(coordinator, std::move(folder), std::move(error),
                                                      download, id, false);
        });
}

void MissingVaultView::locateFolder() {
    choose(false);
}

void MissingVaultView::downloadAgain() {
    choose(true);
}

void MissingVaultView::openAnotherVault() {
    coordinator_.setMissingVault(std::nullopt);
}

void MissingVaultView::applyTheme() {
    const ThemeProtocol& palette = theme_.selectedTheme();
    QPixmap symbol(QSize(36, 36) * 2);
    symbol.setDevicePixelRatio(2);
    symbol.fill(Qt::transparent);
    {
        QPainter painter(&symbol);
        paintSymbol(painter, QRectF(0, 0, 36, 36), QStringLiteral("folder.badge.questionmark"),
                    palette.mutedTextColor);
    }
    symbol_->setPixmap(symbol);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(palette.nodeTitleTextColor.name(QColor::HexArgb)));
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(palette.mutedTextColor.name(QColor::HexArgb)));
    update();
}

void MissingVaultView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme_.selectedTheme().canvasBgColor);
}

} // namespace vorn
