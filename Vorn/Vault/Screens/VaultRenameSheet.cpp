#include "Vorn/Vault/Screens/VaultRenameSheet.h"

#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/settings/ThemeManager.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/VornInlineField.h"
#include "Vorn/views/VornPresentationButton.h"
#include "VornCore/Vault/LocalPathName.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace vorn {

VaultRenameSheet::VaultRenameSheet(QString currentName, VaultManager& vault, VaultCoordinator& coordinator,
                                   ThemeManager& theme, QWidget* parent)
    : QWidget(parent), vault_(vault), coordinator_(coordinator), theme_(theme) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    auto* title = new QLabel(QStringLiteral("Rename Vault"), this);
    title->setFont(titleFont());
    title->setStyleSheet(
        QStringLiteral("color: %1;").arg(theme_.selectedTheme().nodeTitleTextColor.name(QColor::HexArgb)));
    column->addWidget(title);
    field_ = new QLineEdit(currentName, this);
    field_->setPlaceholderText(QStringLiteral("Name"));
    field_->setFont(bodyFont());
    applyVornInlineField(*field_, theme_);
    column->addWidget(field_);
    error_ = new ErrorCallout(QString(), QStringLiteral("exclamationmark.triangle.fill"), captionFont(),
                              theme_, this);
    column->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    auto* cancel = new VornPresentationButton(QStringLiteral("Cancel"), false, false, theme_, this);
    renameButton_ = new VornPresentationButton(QStringLiteral("Rename"), true, false, theme_, this);
    buttons->addWidget(cancel);
    buttons->addWidget(renameButton_);
    column->addLayout(buttons);

    connect(cancel, &QAbstractButton::clicked, this, &VaultRenameSheet::finished);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &VaultRenameSheet::finished);
    connect(renameButton_, &QAbstractButton::clicked, this, [this] {
        if (rename())
            emit finished();
    });
    connect(field_, &QLineEdit::returnPressed, renameButton_, &QAbstractButton::click);
    connect(field_, &QLineEdit::textChanged, this, &VaultRenameSheet::sync);
    connect(&coordinator_, &VaultCoordinator::changed, this, &VaultRenameSheet::sync);
    sync();
}

VaultRenameSheet::~VaultRenameSheet() {
    coordinator_.dismissErrorForm(VaultCoordinator::ErrorForm::rename);
}

bool VaultRenameSheet::rename() {
    const QString name = field_->text().trimmed();
    if (name.isEmpty())
        return false;
    if (auto valid = LocalPathName::validate(name); !valid) {
        coordinator_.setError(valid.error(), VaultCoordinator::ErrorForm::rename);
        return false;
    }
    const VaultSidecar* sidecar = vault_.sidecar();
    if (!sidecar) {
        coordinator_.setError(VaultError::vaultNotInitialized(), VaultCoordinator::ErrorForm::rename);
        return false;
    }
    const QUuid id = sidecar->record.id;
    if (sidecar->record.syncEnabled) {
        QStringList taken = coordinator_.directory().ownedVaultNames(id);
        if (auto local = vault_.sidecarStore().loadAll())
            for (const VaultSidecarStore::Entry& entry : *local)
                if (entry.record.id != id && entry.record.syncEnabled)
                    taken << entry.record.displayName;
        for (QString& other : taken)
            other = other.trimmed();
        if (taken.contains(name)) {
            coordinator_.setError(VaultError::operationFailed(
                                      QStringLiteral("Your account already has a vault named “") + name +
                                      QStringLiteral("”. Choose another name to sync this one.")),
                                  VaultCoordinator::ErrorForm::rename);
            return false;
        }
    }
    if (auto set = vault_.setDisplayName(name); !set) {
        coordinator_.setError(set.error(), VaultCoordinator::ErrorForm::rename);
        return false;
    }
    coordinator_.directory().applyRename(id, name);
    coordinator_.dismissErrorForm(VaultCoordinator::ErrorForm::rename);
    return true;
}

void VaultRenameSheet::sync() {
    const bool owned =
        coordinator_.error() && coordinator_.errorOwner() == VaultCoordinator::ErrorForm::rename;
    error_->setVisible(owned);
    if (owned)
        error_->setMessage(coordinator_.error()->errorDescription());
    renameButton_->setEnabled(!field_->text().trimmed().isEmpty());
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
