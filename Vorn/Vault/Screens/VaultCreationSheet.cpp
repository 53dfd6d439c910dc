#include "Vorn/Vault/Screens/VaultCreationSheet.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/VornInlineField.h"
#include "Vorn/views/VornPresentationButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace vorn {

namespace vault_creation_sheet {

// The sync choice drawn as a switch on the theme's colours: a 36 x 20 track
// (the accent while on) with its knob, then the label. The whole row toggles.
class SyncSwitch final : public QCheckBox {
public:
    SyncSwitch(const QString& label, ThemeManager& theme, QWidget* parent)
        : QCheckBox(label, parent), theme_(theme) {
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {trackWidth + spacing + metrics.horizontalAdvance(text()) + 2, std::max(28, metrics.height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& point) const override { return rect().contains(point); }
    void paintEvent(QPaintEvent*) override {
        const ThemeProtocol& palette = theme_.selectedTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        const QRectF track(0.5, (height() - trackHeight) / 2.0, trackWidth - 1, trackHeight);
        painter.setPen(QPen(palette.nodeBorderColor, 0.5));
        painter.setBrush(isChecked() ? palette.brandAccent : withOpacity(palette.mutedTextColor, 0.3));
        painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
        const double knob = trackHeight - 4;
        const double knobX = isChecked() ? track.right() - 2 - knob : track.left() + 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));
        if (hasFocus()) {
            painter.setPen(QPen(withOpacity(palette.brandAccent, 0.7), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), trackHeight / 2.0 + 2,
                                    trackHeight / 2.0 + 2);
        }
        painter.setPen(palette.nodeTitleTextColor);
        painter.setFont(font());
        painter.drawText(QRectF(trackWidth + spacing, 0, width() - trackWidth - spacing, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr int trackWidth = 36;
    static constexpr int trackHeight = 20;
    static constexpr int spacing = 10;
    ThemeManager& theme_;
};

} // namespace vault_creation_sheet

VaultCreationSheet::VaultCreationSheet(VaultCoordinator& coordinator, AuthState& auth,
                                       AuthCoordinator& authCoordinator, VaultDirectory& directory,
                                       ThemeManager& theme, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator), auth_(auth), authCoordinator_(authCoordinator),
      directory_(directory), theme_(theme) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    title_ = new QLabel(QStringLiteral("Create a vault"), this);
    title_->setFont(titleFont());
    column->addWidget(title_);

    auto* nameSection = new QVBoxLayout;
    nameSection->setSpacing(4);
    nameCaption_ = new QLabel(QStringLiteral("Name"), this);
    nameCaption_->setFont(captionFont());
    nameSection->addWidget(nameCaption_);
    nameField_ = new QLineEdit(this);
    nameField_->setPlaceholderText(QStringLiteral("My Vault"));
    nameField_->setFont(bodyFont());
    applyVornInlineField(*nameField_, theme_);
    nameSection->addWidget(nameField_);
    folder_ = new QLabel(this);
    folder_->setFont(captionFont());
    folder_->setWordWrap(true);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nameSection->addWidget(folder_);
    column->addLayout(nameSection);

    conflict_ = new ErrorCallout(QString(), QStringLiteral("exclamationmark.triangle.fill"), captionFont(),
                                 theme_, this);
    column->addWidget(conflict_);

    auto* syncSection = new QVBoxLayout;
    syncSection->setSpacing(16);
    syncSwitch_ =
        new vault_creation_sheet::SyncSwitch(QStringLiteral("Sync this Vault to the cloud"), theme_, this);
    syncSwitch_->setFont(bodyFont());
    syncSection->addWidget(syncSwitch_);
    signIn_ = new QPushButton(QStringLiteral("Sign in to enable sync"), this);
    signIn_->setFlat(true);
    signIn_->setFont(bodyFont());
    signIn_->setCursor(Qt::PointingHandCursor);
    syncSection->addWidget(signIn_, 0, Qt::AlignLeft);
    column->addLayout(syncSection);

    error_ = new ErrorCallout(QString(), QStringLiteral("exclamationmark.triangle.fill"), captionFont(),
                              theme_, this);
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    cancelButton_ = new VornPresentationButton(QStringLiteral("Cancel"), false, false, theme_, this);
    createButton_ = new VornPresentationButton(QStringLiteral("Create"), true, false, theme_, this);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(createButton_);
    column->addLayout(buttons);

    connect(nameField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { coordinator_.setDraftName(text); });
    connect(nameField_, &QLineEdit::returnPressed, this, &VaultCreationSheet::create);
    connect(syncSwitch_, &QCheckBox::clicked, this, [this](bool on) { setSyncChoice(on); });
    connect(signIn_, &QPushButton::clicked, this, &VaultCreationSheet::requestSignIn);
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] {
        if (!coordinator_.isSwitchingVault())
            coordinator_.cancelVaultCreation();
    });
    connect(createButton_, &QAbstractButton::clicked, this, &VaultCreationSheet::create);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, cancelButton_, &QAbstractButton::click);

    connect(&coordinator_, &VaultCoordinator::changed, this, &VaultCreationSheet::sync);
    connect(&auth_, &AuthState::sessionChanged, this, &VaultCreationSheet::sync);
    connect(&directory_, &VaultDirectory::remoteVaultsChanged, this, &VaultCreationSheet::sync);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &VaultCreationSheet::applyTheme);
    applyTheme();
    sync();
}

VaultCreationSheet::~VaultCreationSheet() {
    coordinator_.dismissErrorForm(VaultCoordinator::ErrorForm::creation);
}

bool VaultCreationSheet::isSignedIn() const {
    return auth_.session().has_value();
}

QString VaultCreationSheet::trimmedName() const {
    const auto& draft = coordinator_.creationDraft();
    return draft ? draft->name.trimmed() : QString();
}

bool VaultCreationSheet::syncChoice() const {
    const auto& draft = coordinator_.creationDraft();
    return draft && draft->syncEnabled && isSignedIn();
}

void VaultCreationSheet::setSyncChoice(bool on) {
    coordinator_.setDraftSyncEnabled(on);
    sync();
}

bool VaultCreationSheet::hasNameConflict() const {
    return syncChoice() && coordinator_.takenVaultNames(&directory_, true).contains(trimmedName());
}

QString VaultCreationSheet::conflictMessage() const {
    return QStringLiteral("Your account already has a Vault named “") + trimmedName() +
           QStringLiteral("”. Choose another name to sync this one.");
}

QString VaultCreationSheet::creationError() const {
    if (coordinator_.error() && coordinator_.errorOwner() == VaultCoordinator::ErrorForm::creation)
        return coordinator_.error()->errorDescription();
    return {};
}

void VaultCreationSheet::create() {
    if (trimmedName().isEmpty() || hasNameConflict() || coordinator_.isSwitchingVault())
        return;
    QTimer::singleShot(0, &coordinator_, [coordinator = &coordinator_] {
        auto task = coordinator->createVault();
        (void)task;
    });
}

void VaultCreationSheet::requestSignIn() {
    coordinator_.setDraftAwaitingSignIn(true);
    authCoordinator_.presentSignIn();
}

void VaultCreationSheet::sync() {
    const auto& draft = coordinator_.creationDraft();
    const QString text = draft ? draft->name : QString();
    if (nameField_->text() != text)
        nameField_->setText(text);
    nameField_->setReadOnly(!draft);
    folder_->setVisible(draft && draft->folder.has_value());
    if (draft && draft->folder)
        folder_->setText(draft->folder->toLocalFile());
    const bool conflict = hasNameConflict();
    conflict_->setVisible(conflict);
    if (conflict)
        conflict_->setMessage(conflictMessage());
    syncSwitch_->setChecked(syncChoice());
    syncSwitch_->setEnabled(isSignedIn());
    signIn_->setVisible(!isSignedIn());
    const QString error = creationError();
    error_->setVisible(!error.isEmpty());
    error_->setMessage(error);
    const bool switching = coordinator_.isSwitchingVault();
    cancelButton_->setEnabled(!switching);
    createButton_->setEnabled(!trimmedName().isEmpty() && !conflict && !switching);
    updateGeometry();
}

void VaultCreationSheet::applyTheme() {
    const ThemeProtocol& palette = theme_.selectedTheme();
    const QString text = palette.nodeTitleTextColor.name(QColor::HexArgb);
    const QString muted = palette.mutedTextColor.name(QColor::HexArgb);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(text));
    nameCaption_->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    folder_->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    syncSwitch_->update();
    signIn_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
            .arg(palette.brandAccent.name(QColor::HexArgb)));
    update();
}

void VaultCreationSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    coordinator_.setPresentedErrorForm(VaultCoordinator::ErrorForm::creation);
    nameField_->setFocus();
}

void VaultCreationSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme_.selectedTheme().uiSurface);
}

} // namespace vorn
