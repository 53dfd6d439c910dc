#include "Vorn/views/VornDialog.h"

#include "Vorn/views/VornInlineField.h"
#include "Vorn/views/VornPresentationButton.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextBoundaryFinder>

namespace vorn {

namespace {

constexpr int itemSpacing = 24;
constexpr int buttonSpacing = 16;
constexpr int scrollingHeight = 300;

qsizetype perceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

bool VornDialog::usesColumn(const std::vector<VornDialogAction>& actions) {
    if (actions.size() > 2)
        return true;
    return std::any_of(actions.begin(), actions.end(),
                       [](const VornDialogAction& a) { return perceivedLength(a.title) > 32; });
}

VornDialog::VornDialog(QString title, std::optional<QString> message, std::optional<Binding<QString>> input,
                       QString inputLabel, std::vector<VornDialogAction> actions,
                       std::function<void()> dismiss, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), input_(std::move(input)), dismiss_(std::move(dismiss)),
      theme_(theme) {
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(itemSpacing, itemSpacing, itemSpacing, itemSpacing);
    layout->setSpacing(itemSpacing);

    titleLabel_ = new QLabel(title, this);
    titleLabel_->setFont(titleFont());
    titleLabel_->setWordWrap(true);
    titleLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(titleLabel_);

    if (message) {
        messageLabel_ = new QLabel(*message, this);
        messageLabel_->setFont(bodyFont());
        messageLabel_->setWordWrap(true);
        messageLabel_->setTextFormat(Qt::PlainText);
        layout->addWidget(messageLabel_);
    }

    if (input_) {
        field_ = new QLineEdit(this);
        field_->setPlaceholderText(inputLabel);
        field_->setText(input_->get ? input_->get() : QString());
        applyVornInlineField(*field_, theme_);
        connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (input_->set)
                input_->set(text);
        });
        layout->addWidget(field_);
    }

    column_ = usesColumn(actions_);
    auto* actionsHost = new QWidget(this);
    QBoxLayout* actionsLayout = column_ ? static_cast<QBoxLayout*>(new QVBoxLayout(actionsHost))
                                        : static_cast<QBoxLayout*>(new QHBoxLayout(actionsHost));
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(buttonSpacing);
    if (!column_)
        actionsLayout->addStretch(1);
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        const auto& action = actions_[i];
        auto* button = new VornPresentationButton(
            action.title, action.isDefault, action.role == VornButtonRole::destructive, theme_, actionsHost);
        button->setEnabled(action.isEnabled);
        button->setStretchesLabel(column_);
        connect(button, &QAbstractButton::clicked, this, [this, i] { trigger(i); });
        buttons_.push_back(button);
        if (column_)
            actionsLayout->addWidget(button);
        else
            actionsLayout->addWidget(button, 0, Qt::AlignVCenter);
    }
    if (actions_.size() >= 4) {
        scroll_ = new QScrollArea(this);
        scroll_->setWidget(actionsHost);
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setFixedHeight(scrollingHeight);
        scroll_->viewport()->setAutoFillBackground(false);
        actionsHost->setAutoFillBackground(false);
        layout->addWidget(scroll_);
    } else {
        layout->addWidget(actionsHost);
    }

    applyTheme();
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &VornDialog::applyTheme);
}

VornDialog* VornDialog::presented(QString title, std::optional<QString> message,
                                  std::optional<Binding<QString>> input, QString inputLabel,
                                  std::vector<VornDialogAction> actions, Binding<bool> isPresented,
                                  ThemeManager& theme, QWidget* parent) {
    auto dismiss = [isPresented] {
        if (isPresented.set)
            isPresented.set(false);
    };
    return new VornDialog(std::move(title), std::move(message), std::move(input), std::move(inputLabel),
                          std::move(actions), dismiss, theme, parent);
}

void VornDialog::applyTheme() {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPalette p = palette();
    p.setColor(QPalette::WindowText, theme.nodeTitleTextColor);
    p.setColor(QPalette::Text, theme.nodeTitleTextColor);
    setPalette(p);
    QPalette title = titleLabel_->palette();
    title.setColor(QPalette::WindowText, theme.nodeTitleTextColor);
    titleLabel_->setPalette(title);
    if (messageLabel_) {
        QPalette muted = messageLabel_->palette();
        muted.setColor(QPalette::WindowText, theme.mutedTextColor);
        messageLabel_->setPalette(muted);
    }
}

void VornDialog::trigger(std::size_t index) {
    if (index >= actions_.size() || !actions_[index].isEnabled)
        return;
    // The dialog may be destroyed by its own dismissal; keep what is needed.
    auto action = actions_[index].action;
    auto dismiss = dismiss_;
    if (action)
        action();
    if (dismiss)
        dismiss();
}

void VornDialog::submit() {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (actions_[i].isDefault && actions_[i].isEnabled) {
            trigger(i);
            return;
        }
    }
}

void VornDialog::cancel() {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        // A default action answers Return only, even when it is also the cancel action.
        if (actions_[i].role == VornButtonRole::cancel && !actions_[i].isDefault) {
            trigger(i);
            return;
        }
    }
}

void VornDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (field_)
        field_->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void VornDialog::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Also what the field passes on when it is submitted.
        submit();
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vorn
