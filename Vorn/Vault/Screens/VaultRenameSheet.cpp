#include "Vorn/Vault/Screens/VaultRenameSheet.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/sync/RESTVaultCatalogService.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/VornInlineField.h"
#include "Vorn/views/VornPresentationButton.h"
#include "VornCore/Vault/PathUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace vorn {

VaultRenameSheet::VaultRenameSheet(QString currentName, VaultManager& vault, VaultCoordinator& coordinator,
                                   ThemeManager& theme, QWidget* parent)
    : QWidget(parent), vault_(vault), coordinator_(coordinator), theme_(theme) {
    setMinimumWidth(360);
    const ThemeProtocol& palette = theme_.selectedTheme();
    const auto colour = [](const QColor& c) {
        return QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb));
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Rename vault"), this);
    title->setFont(titleFont());
    title->setStyleSheet(colour(palette.nodeTitleTextColor));
    column->addWidget(title);
    field_ = new QLineEdit(currentName, this);
    field_->setPlaceholderText(QStringLiteral("Name"));
    field_->setFont(bodyFont());
    applyVornInlineField(*field_, theme_);
    column->addWidget(field_);
    caption_ = new QLabel(this);
    caption_->setFont(captionFont());
    caption_->setWordWrap(true);
    caption_->setStyleSheet(colour(palette.mutedTextColor));
    column->addWidget(caption_);
    folderSwitch_ = new QCheckBox(QStringLiteral("Also rename folder on your Mac"), this);
    folderSwitch_->setChecked(true);
    folderSwitch_->setFont(bodyFont());
    folderSwitch_->setStyleSheet(colour(palette.nodeTitleTextColor));
    column->addWidget(folderSwitch_);
    preview_ = new QLabel(this);
    preview_->setFont(captionFont());
    preview_->setStyleSheet(colour(palette.mutedTextColor));
    preview_->setGraphicsEffect(new QGraphicsOpacityEffect(preview_));
    column->addWidget(preview_);
    error_ = new ErrorCallout(QString(), QStringLiteral("exclamationmark.triangle.fill"), captionFont(),
                              theme_, this);
    column->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new VornPresentationButton(QStringLiteral("Cancel"), false, false, theme_, this);
    renameButton_ = new VornPresentationButton(QStringLiteral("Rename"), true, false, theme_, this);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(renameButton_);
    column->addLayout(buttons);

    const auto close = [this] {
        if (!isRenaming_)
            emit finished();
    };
    connect(cancelButton_, &QAbstractButton::clicked, this, close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, close);
    connect(renameButton_, &QAbstractButton::clicked, this, &VaultRenameSheet::rename);
    connect(field_, &QLineEdit::returnPressed, this, &VaultRenameSheet::rename);
    connect(field_, &QLineEdit::textChanged, this, &VaultRenameSheet::sync);
    connect(folderSwitch_, &QCheckBox::toggled, this, &VaultRenameSheet::sync);
    connect(&coordinator_, &VaultCoordinator::changed, this, &VaultRenameSheet::sync);
    sync();
}

VaultRenameSheet::~VaultRenameSheet() {
    coordinator_.dismissErrorForm(VaultCoordinator::ErrorForm::rename);
}

QString VaultRenameSheet::captionText() const {
    const VaultSidecar* sidecar = vault_.sidecar();
    return sidecar && sidecar->record.syncEnabled
               ? QStringLiteral("The new name shows on every device that syncs this Vault.")
               : QStringLiteral("This Vault is only on this device.");
}

QString VaultRenameSheet::folderPreview() const {
    if (!vault_.vaultPath())
        return {};
    const QFileInfo root(PathUtils::standardizedPath(*vault_.vaultPath()));
    const QString name = field_->text().trimmed();
    return QDir(root.path()).filePath(name.isEmpty() ? root.fileName() : name);
}

bool VaultRenameSheet::canRename() const {
    const QString name = field_->text().trimmed();
    const VaultSidecar* sidecar = vault_.sidecar();
    return !name.isEmpty() && !(sidecar && sidecar->record.displayName == name) && !isRenaming_;
}

void VaultRenameSheet::rename() {
    if (!canRename())
        return;
    isRenaming_ = true;
    sync();
    const bool renamesFolder = folderSwitch_->isChecked();
    // The rename runs as a task of its own on a later turn: until then the
    // sheet shows it as running and refuses a second one.
    QTimer::singleShot(0, this, [this, renamesFolder] {
        auto task = runRename(renamesFolder);
        (void)task;
    });
}

QCoro::Task<> VaultRenameSheet::runRename(bool renamesFolder) {
    QPointer<VaultRenameSheet> self(this);
    VaultCoordinator& coordinator = coordinator_;
    AuthState& auth = auth_ ? *auth_ : AuthState::shared();
    std::optional<QString> token =
        auth.session() ? std::optional<QString>(auth.session()->accessToken) : std::nullopt;
    // The client lives in this frame for the length of the rename.
    RESTVaultCatalogService rest;
    VaultCatalogService& catalog = catalog_ ? *catalog_ : rest;
    QString name = field_->text();
    const bool renamed = co_await coordinator.renameSyncedVault(
        std::move(name), renamesFolder, std::move(token), catalog, coordinator.directory());
    if (!self)
        co_return;
    isRenaming_ = false;
    sync();
    if (renamed)
        emit finished();
}

void VaultRenameSheet::sync() {
    const bool owned =
        coordinator_.error() && coordinator_.errorOwner() == VaultCoordinator::ErrorForm::rename;
    error_->setVisible(owned);
    if (owned)
        error_->setMessage(coordinator_.error()->errorDescription());
    caption_->setText(captionText());
    const bool hasFolder = vault_.vaultPath().has_value();
    folderSwitch_->setVisible(hasFolder);
    preview_->setVisible(hasFolder);
    preview_->setText(
        fontMetrics().elidedText(folderPreview(), Qt::ElideMiddle, std::max(200, width() - 48)));
    static_cast<QGraphicsOpacityEffect*>(preview_->graphicsEffect())
        ->setOpacity(folderSwitch_->isChecked() ? 1.0 : 0.4);
    renameButton_->setEnabled(canRename());
    cancelButton_->setEnabled(!isRenaming_);
}

void VaultRenameSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    coordinator_.setPresentedErrorForm(VaultCoordinator::ErrorForm::rename);
    field_->setFocus();
    field_->selectAll();
}

void VaultRenameSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme_.selectedTheme().uiSurface);
}

} // namespace vorn
