#include "Vorn/Inspectors/StyleEditorView.h"

#include "Vorn/Inspectors/InspectorControls.h"
#include "Vorn/views/ColorPickerView.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornDialog.h"
#include "Vorn/views/VornModal.h"
#include "Vorn/views/VornSegmentedControl.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace style_editor_detail {

ThemeColor muted() {
    return [](const ThemeProtocol& t) { return t.mutedTextColor; };
}
ThemeColor accent() {
    return [](const ThemeProtocol& t) { return t.brandAccent; };
}
QFont captionWeight(QFont::Weight weight) {
    QFont font = captionFont();
    font.setWeight(weight);
    return font;
}
QFont editorCaption2() {
    return systemFont(11, QFont::DemiBold);
}

ThemedText* heading(const QString& text, ThemeManager& theme, QWidget* parent,
                    Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignVCenter) {
    return new ThemedText(text, captionWeight(QFont::DemiBold), muted(), theme, parent, alignment);
}

// The drag handle: a capsule 42 × 5 with 2 points above it.
class DragHandle final : public QWidget {
public:
    DragHandle(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) { setFixedHeight(7); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(theme_.selectedTheme().mutedTextColor, 0.35));
        painter.drawRoundedRect(QRectF((width() - 42) / 2.0, 2, 42, 5), 2.5, 2.5);
    }

private:
    ThemeManager& theme_;
};

// A header chip: semibold text on a capsule of the surface colour.
class HeaderChip final : public QWidget {
public:
    HeaderChip(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        setFont(captionWeight(QFont::DemiBold));
    }
    void setText(const QString& text) {
        text_ = text;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 20)),
                static_cast<int>(std::ceil(metrics.height() + 12))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeProtocol& theme = theme_.selectedTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(theme.uiSurface, 0.8));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(theme.nodeTitleTextColor);
        painter.setFont(font());
        painter.drawText(QRectF(rect()).adjusted(10, 0, -10, 0), Qt::AlignCenter,
                         QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, width() - 20));
    }

private:
    ThemeManager& theme_;
    QString text_;
};

// The colour swatch: a 28-point circle in a 44-point frame.
class SwatchButton final : public QAbstractButton {
public:
    SwatchButton(StyleEditorState& state, ThemeManager& theme, QWidget* parent)
        : QAbstractButton(parent), state_(state), theme_(theme) {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        painter.setBrush(state_.linkUIColor());
        painter.setPen(QPen(withOpacity(theme_.selectedTheme().nodeBorderColor, 0.55), 1));
        painter.drawEllipse(QRectF(8.5, 8.5, 27, 27));
    }

private:
    StyleEditorState& state_;
    ThemeManager& theme_;
};

// Header: the title column, and the close button over its trailing corner.
class HeaderBox final : public QWidget {
public:
    explicit HeaderBox(QWidget* parent) : QWidget(parent) {}
    QWidget* close = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (close)
            close->move(width() - close->width(), 0);
    }
};

SymbolTextButton::Look stackedLook(const QString& symbol, bool destructive, bool prominent) {
    SymbolTextButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 15;
    look.font = editorCaption2();
    look.stacked = true;
    look.radius = 10;
    if (prominent) {
        look.color = [](const ThemeProtocol&) { return QColor(Qt::white); };
        look.backdrop = accent();
    } else {
        look.color = [](const ThemeProtocol& t) { return t.nodeTitleTextColor; };
        look.backdrop = [](const ThemeProtocol& t) { return t.uiSurface; };
        if (destructive) {
            look.outline = [](const ThemeProtocol& t) { return t.errorBorderColor; };
            look.symbolColor = [](const ThemeProtocol& t) { return t.errorTextColor; };
        }
    }
    return look;
}

SymbolTextButton::Look textLook(QFont font, ThemeColor color) {
    SymbolTextButton::Look look;
    look.font = std::move(font);
    look.color = std::move(color);
    return look;
}

QString labelFieldStyle(const ThemeProtocol& t, bool bordered) {
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: %3; border-radius: 12px; "
                          "padding: 10px 12px; }")
        .arg(withOpacity(t.uiSurface, 0.85).name(QColor::HexArgb), t.nodeTitleTextColor.name(),
             bordered
                 ? QStringLiteral("1px solid ") + withOpacity(t.nodeBorderColor, 0.55).name(QColor::HexArgb)
                 : QStringLiteral("none"));
}

} // namespace style_editor_detail

StyleEditorView::StyleEditorView(StyleEditorInputs inputs, StyleEditorCallbacks callbacks,
                                 ThemeManager& theme, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), theme_(theme),
      state_(std::make_unique<StyleEditorState>(std::move(inputs), callbacks_, theme)) {
    setAttribute(Qt::WA_TranslucentBackground);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    styleScrollIndicators(*scroll_, theme_);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, [this] {
        state_->appear();
        refresh();
        update();
    });
    build();
}

StyleEditorView::~StyleEditorView() {
    delete colorModal_.data();
    delete removeModal_.data();
    delete mentionModal_.data();
}

void StyleEditorView::build() {
    refreshers_.clear();
    delete column_;
    column_ = new QWidget;
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    column->addWidget(new style_editor_detail::DragHandle(theme_, column_));

    // Header.
    auto* header = new style_editor_detail::HeaderBox(column_);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(4);
    auto* title = style_editor_detail::heading(state_->headerTitle(), theme_, header);
    headerColumn->addWidget(title);
    if (state_->subject().isLink()) {
        auto* ends = new QHBoxLayout;
        ends->setSpacing(8);
        ends->addStretch(1);
        auto* left = new style_editor_detail::HeaderChip(theme_, header);
        auto* arrow =
            new SymbolTextButton(QString(),
                                 SymbolTextButton::symbolOnly(QStringLiteral("arrow.right"), 13,
                                                              style_editor_detail::accent(), QSize(14, 14)),
                                 theme_, header);
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* right = new style_editor_detail::HeaderChip(theme_, header);
        ends->addWidget(left);
        ends->addWidget(arrow);
        ends->addWidget(right);
        ends->addStretch(1);
        headerColumn->addLayout(ends);
        refreshers_.push_back([this, left, right] {
            left->setText(state_->leftChipText());
            right->setText(state_->rightChipText());
        });
    }
    SymbolTextButton::Look closeLook = SymbolTextButton::symbolOnly(
        QStringLiteral("xmark"), 13, style_editor_detail::muted(), QSize(44, 44));
    closeLook.backdrop = [](const ThemeProtocol& t) { return withOpacity(t.appBackground, 0.7); };
    auto* close = new SymbolTextButton(QString(), closeLook, theme_, header);
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, [this] { state_->close(); });
    header->close = close;
    header->setMinimumHeight(44);
    column->addWidget(header);
    refreshers_.push_back([this, title] { title->setText(state_->headerTitle()); });

    buildLabelSection(column);
    buildArrowheads(column);
    buildColorRow(column);
    buildLineSection(column);
    buildActions(column);
    column->addStretch(1);

    scroll_->setWidget(column_);
    refresh();
    resizeEvent(nullptr);
}

void StyleEditorView::buildLabelSection(QVBoxLayout* column) {
    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    const bool isLink = state_->subject().isLink();
    section->addWidget(style_editor_detail::heading(
        isLink ? QStringLiteral("Link label") : QStringLiteral("Relationship"), theme_, column_));
    labelField_ = new QLineEdit(column_);
    labelField_->setAlignment(Qt::AlignCenter);
    labelField_->setFont(bodyFont());
    labelField_->setText(state_->labelText());
    connect(labelField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_->setLabelText(text);
        refresh();
    });
    section->addWidget(labelField_);
    refreshers_.push_back([this, isLink] {
        labelField_->setPlaceholderText(state_->labelPlaceholder());
        if (labelField_->text() != state_->labelText())
            labelField_->setText(state_->labelText());
        labelField_->setStyleSheet(style_editor_detail::labelFieldStyle(theme_.selectedTheme(), isLink));
    });

    useLabelButton_ = resetLabelButton_ = nullptr;
    if (!isLink) {
        auto* kept = new ThemedText(QString(), captionFont(), style_editor_detail::muted(), theme_, column_,
                                    Qt::AlignHCenter | Qt::AlignVCenter);
        section->addWidget(kept);
        refreshers_.push_back([this, kept] {
            const auto& title = state_->inputs().savedRelationNoteTitle;
            kept->setVisible(title.has_value());
            kept->setText(title ? QStringLiteral("Relation kept in ") + *title : QString());
        });
        column->addLayout(section);
        return;
    }

    auto* tools = new QHBoxLayout;
    tools->setSpacing(12);
    tools->addStretch(1);
    auto* use = new SymbolTextButton(
        QStringLiteral("Use link label"),
        style_editor_detail::textLook(captionFont(), style_editor_detail::accent()), theme_, column_);
    use->setToolTip(QStringLiteral("Write the link label into a sentence in the source note"));
    connect(use, &QAbstractButton::clicked, this, [this] {
        state_->useLinkLabelAction();
        syncModals();
    });
    auto* reset = new SymbolTextButton(
        QStringLiteral("Reset label"),
        style_editor_detail::textLook(captionFont(), style_editor_detail::accent()), theme_, column_);
    reset->setToolTip(QStringLiteral("Show the label derived from the source note"));
    connect(reset, &QAbstractButton::clicked, this, [this] { state_->resetLabel(); });
    tools->addWidget(use);
    tools->addWidget(reset);
    tools->addStretch(1);
    section->addLayout(tools);
    useLabelButton_ = use;
    resetLabelButton_ = reset;

    auto* mentions = new QWidget(column_);
    mentions->setAccessibleName(QStringLiteral("Sentences in the note that mention the target"));
    auto* mentionRows = new QVBoxLayout(mentions);
    mentionRows->setContentsMargins(4, 0, 4, 0);
    mentionRows->setSpacing(4);
    section->addWidget(mentions);
    auto shown = std::make_shared<std::vector<QString>>();
    refreshers_.push_back([this, use, reset, mentions, mentionRows, shown] {
        use->setVisible(state_->showsLinkLabelTools());
        use->setEnabled(state_->useLinkLabelEnabled());
        reset->setVisible(state_->showsResetLabel());
        const auto& list = state_->inputs().mentions;
        if (list != *shown) {
            *shown = list;
            clearLayout(mentionRows);
            for (const QString& sentence : list) {
                auto* line = new ThemedText(sentence, captionFont(), style_editor_detail::muted(), theme_,
                                            mentions, Qt::AlignLeft | Qt::AlignVCenter, 2);
                // The column is as wide as the panel's content less the list's padding.
                line->setMinimumHeight(line->heightForWidth(panelWidth - 2 * 16 - 2 * 4));
                mentionRows->addWidget(line);
            }
        }
        mentions->setVisible(!list.empty());
    });
    column->addLayout(section);
}

void StyleEditorView::buildArrowheads(QVBoxLayout* column) {
    auto* section = new QVBoxLayout;
    section->setSpacing(10);
    section->addWidget(style_editor_detail::heading(QStringLiteral("Arrowheads"), theme_, column_));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    leftChip_ = new ToggleChip(QString(), theme_, column_);
    rightChip_ = new ToggleChip(QString(), theme_, column_);
    connect(leftChip_, &QAbstractButton::clicked, this, [this](bool on) {
        state_->setArrow(true, on);
        refresh();
    });
    connect(rightChip_, &QAbstractButton::clicked, this, [this](bool on) {
        state_->setArrow(false, on);
        refresh();
    });
    chips->addWidget(leftChip_);
    chips->addWidget(rightChip_);
    section->addLayout(chips);
    arrowheadPicker_ = makeVornSegmentedControl<ArrowheadStyle>(
        Binding<ArrowheadStyle>{[this] { return state_->arrowheadStyle(); },
                                [this](ArrowheadStyle style) {
                                    state_->setArrowheadSelection(style);
                                    refresh();
                                }},
        {{ArrowheadStyle::arrow, QStringLiteral("Arrow"), std::nullopt},
         {ArrowheadStyle::dot, QStringLiteral("Dot"), std::nullopt},
         {ArrowheadStyle::filledDiamond, QStringLiteral("◆"), std::nullopt},
         {ArrowheadStyle::hollowDiamond, QStringLiteral("◇"), std::nullopt},
         {ArrowheadStyle::hollowTriangle, QStringLiteral("△"), std::nullopt}},
        theme_, column_);
    arrowheadPicker_->setAccessibleName(QStringLiteral("Arrowhead Shape"));
    arrowheadPicker_->setFillsWidth(true);
    section->addWidget(arrowheadPicker_);
    refreshers_.push_back([this] {
        leftChip_->setTitle(StyleEditorState::shortTitle(state_->inputs().leftNodeTitle));
        rightChip_->setTitle(StyleEditorState::shortTitle(state_->inputs().rightNodeTitle));
        leftChip_->setChecked(state_->leftArrow());
        rightChip_->setChecked(state_->rightArrow());
        arrowheadPicker_->update();
    });
    column->addLayout(section);
}

void StyleEditorView::buildColorRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new ThemedText(QStringLiteral("Color"),
                                  style_editor_detail::captionWeight(QFont::DemiBold),
                                  style_editor_detail::muted(), theme_, column_));
    auto* swatch = new style_editor_detail::SwatchButton(*state_, theme_, column_);
    swatch->setToolTip(QStringLiteral("Opens color picker"));
    connect(swatch, &QAbstractButton::clicked, this, [this] {
        state_->setShowLinkCustomColorPicker(true);
        syncModals();
    });
    row->addWidget(swatch);
    auto* ink = new SymbolTextButton(
        QStringLiteral("Ink"),
        style_editor_detail::textLook(style_editor_detail::captionWeight(QFont::DemiBold),
                                      style_editor_detail::accent()),
        theme_, column_);
    ink->setMinimumSize(44, 44);
    ink->setAccessibleName(QStringLiteral("Use original ink color"));
    connect(ink, &QAbstractButton::clicked, this, [this] {
        state_->resetColor();
        refresh();
    });
    row->addWidget(ink);
    row->addStretch(1);
    inkButton_ = ink;
    refreshers_.push_back([this, swatch, ink] {
        swatch->setAccessibleName(state_->subject().isLink() ? QStringLiteral("Link color")
                                                             : QStringLiteral("Line color"));
        swatch->update();
        ink->setVisible(state_->hasCustomColor());
    });
    column->addLayout(row);
}

void StyleEditorView::buildLineSection(QVBoxLayout* column) {
    auto* section = new QVBoxLayout;
    section->setSpacing(10);
    section->addWidget(style_editor_detail::heading(QStringLiteral("Line"), theme_, column_));
    lineStylePicker_ =
        makeVornSegmentedControl<LineStyle>(Binding<LineStyle>{[this] { return state_->lineStyle(); },
                                                               [this](LineStyle style) {
                                                                   state_->setLineStyle(style);
                                                                   refresh();
                                                               }},
                                            {{LineStyle::solid, QStringLiteral("Solid"), std::nullopt},
                                             {LineStyle::dashed, QStringLiteral("Dashed"), std::nullopt},
                                             {LineStyle::dotted, QStringLiteral("Dotted"), std::nullopt}},
                                            theme_, column_);
    lineStylePicker_->setAccessibleName(QStringLiteral("Line Style"));
    lineStylePicker_->setFillsWidth(true);
    section->addWidget(lineStylePicker_);

    const auto block = [&](const QString& caption, ThemedText*& reading, InspectorSlider* slider) {
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        auto* row = new QHBoxLayout;
        row->addWidget(new ThemedText(caption, style_editor_detail::captionWeight(QFont::Medium),
                                      style_editor_detail::muted(), theme_, column_));
        row->addStretch(1);
        reading =
            new ThemedText(QString(), style_editor_detail::captionWeight(QFont::DemiBold),
                           style_editor_detail::accent(), theme_, column_, Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(reading);
        box->addLayout(row);
        if (slider)
            box->addWidget(slider);
        section->addLayout(box);
    };
    ThemedText* thicknessReading = nullptr;
    thicknessSlider_ = new InspectorSlider(0.5, 8, 0.5, theme_, column_);
    thicknessSlider_->onValueChanged = [this](double v) {
        state_->setLineThickness(v);
        refresh();
    };
    thicknessSlider_->onEditingChanged = [this](bool editing) { state_->thicknessEditingChanged(editing); };
    block(QStringLiteral("Thickness"), thicknessReading, thicknessSlider_);
    refreshers_.push_back([this, thicknessReading] {
        thicknessReading->setText(StyleEditorState::thicknessReading(state_->lineThickness()));
        thicknessSlider_->setValue(state_->lineThickness());
        lineStylePicker_->update();
    });

    fontSlider_ = nullptr;
    if (state_->subject().isLink()) {
        ThemedText* fontReading = nullptr;
        fontSlider_ = new InspectorSlider(8, 32, 0, theme_, column_);
        fontSlider_->onValueChanged = [this](double v) {
            state_->setLabelFontSize(v);
            refresh();
        };
        block(QStringLiteral("Label Font"), fontReading, fontSlider_);
        ThemedText* position = nullptr;
        block(QStringLiteral("Label Position"), position, nullptr);
        refreshers_.push_back([this, fontReading, position] {
            fontReading->setText(StyleEditorState::fontSizeReading(state_->labelFontSize()));
            fontSlider_->setValue(state_->labelFontSize());
            position->setText(state_->labelPositionReading());
        });
    }
    column->addLayout(section);
}

void StyleEditorView::buildActions(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const bool isLink = state_->subject().isLink();
    auto* canvas = new SymbolTextButton(
        QStringLiteral("Canvas"), style_editor_detail::stackedLook(QStringLiteral("trash"), true, false),
        theme_, column_);
    canvas->setAccessibleName(isLink ? QStringLiteral("Remove link from canvas")
                                     : QStringLiteral("Remove line from canvas"));
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(canvas, &QAbstractButton::clicked, this, [this] { state_->deleteSubject(); });
    row->addWidget(canvas);

    removeFromNoteButton_ = nullptr;
    switch (state_->removeFromNoteForm()) {
    case RemoveFromNoteForm::none:
        break;
    case RemoveFromNoteForm::relation: {
        auto* note = new SymbolTextButton(
            QStringLiteral("Note"),
            style_editor_detail::stackedLook(QStringLiteral("text.badge.minus"), true, false), theme_,
            column_);
        note->setAccessibleName(QStringLiteral("Remove relation from note"));
        note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(note, &QAbstractButton::clicked, this, [this] {
            state_->pressRemoveFromNote();
            syncModals();
        });
        row->addWidget(note);
        removeFromNoteButton_ = note;
        break;
    }
    case RemoveFromNoteForm::line: {
        SymbolTextButton::Look look =
            style_editor_detail::stackedLook(QStringLiteral("text.badge.minus"), true, false);
        look.stacked = false;
        look.symbolSize = 12;
        auto* note = new SymbolTextButton(QStringLiteral("Remove from note"), look, theme_, column_);
        note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(note, &QAbstractButton::clicked, this, [this] { state_->pressRemoveFromNote(); });
        row->addWidget(note, 2);
        removeFromNoteButton_ = note;
        break;
    }
    }
    auto* done = new SymbolTextButton(
        QStringLiteral("Done"), style_editor_detail::stackedLook(QStringLiteral("checkmark"), false, true),
        theme_, column_);
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(done, &QAbstractButton::clicked, this, [this] { state_->close(); });
    row->addWidget(done);
    // The stacked buttons share the row's width and one height.
    const int h = canvas->sizeHint().height();
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* w = row->itemAt(i)->widget())
            w->setFixedHeight(h);
    column->addLayout(row);
}

VornModal* StyleEditorView::makeModal(double width, std::function<QWidget*()> content,
                                      std::function<void()> dismissed) {
    auto* modal = new VornModal(window(), width, false, std::move(content), theme_);
    connect(modal, &VornModal::presentedChanged, this, [dismissed = std::move(dismissed)](bool shown) {
        if (!shown)
            dismissed();
    });
    return modal;
}

void StyleEditorView::syncModals() {
    if (state_->showLinkCustomColorPicker() && !colorModal_) {
        colorModal_ = makeModal(
            520,
            [this]() -> QWidget* {
                return new ColorPickerView(
                    Binding<QColor>{[this] { return state_->linkUIColor(); },
                                    [this](QColor c) {
                                        state_->pickColor(c);
                                        refresh();
                                    }},
                    Binding<bool>{[this] { return state_->showLinkCustomColorPicker(); },
                                  [this](bool shown) {
                                      state_->setShowLinkCustomColorPicker(shown);
                                      syncModals();
                                  }},
                    theme_);
            },
            [this] { state_->setShowLinkCustomColorPicker(false); });
    }
    if (state_->showRemoveFromNoteConfirm() && !removeModal_) {
        removeModal_ = makeModal(
            440,
            [this]() -> QWidget* {
                return new VornDialog(
                    QStringLiteral("Remove from note?"),
                    QStringLiteral(
                        "Deletes the relation line from the note text and affects every canvas showing "
                        "this link."),
                    std::nullopt, QString(),
                    {{QStringLiteral("Cancel"), VornButtonRole::cancel, true, false, [] {}},
                     {QStringLiteral("Remove from note"), VornButtonRole::destructive, true, false,
                      [this] { state_->confirmRemoveFromNote(); }}},
                    [this] {
                        state_->cancelRemoveFromNote();
                        syncModals();
                    },
                    theme_);
            },
            [this] { state_->cancelRemoveFromNote(); });
    }
    if (state_->showMentionChoice() && !mentionModal_) {
        mentionModal_ = makeModal(
            440,
            [this]() -> QWidget* {
                std::vector<VornDialogAction> actions;
                const auto& mentions = state_->inputs().mentions;
                for (std::size_t i = 0; i < mentions.size(); ++i)
                    actions.push_back({mentions[i], std::nullopt, true, false,
                                       [this, i] { state_->chooseMention(static_cast<int>(i)); }});
                // The platform's confirmation dialogs always offer a way out.
                actions.push_back({QStringLiteral("Cancel"), VornButtonRole::cancel, true, false, [] {}});
                return new VornDialog(
                    QStringLiteral("Choose a sentence to update"), std::nullopt, std::nullopt, QString(),
                    std::move(actions),
                    [this] {
                        state_->dismissMentionChoice();
                        syncModals();
                    },
                    theme_);
            },
            [this] { state_->dismissMentionChoice(); });
    }
    const auto show = [](QPointer<VornModal>& modal, bool shown) {
        if (!modal)
            return;
        if (shown && !modal->isPresented())
            modal->setPresented(true);
        else if (!shown && modal->isPresented())
            modal->setPresented(false);
    };
    show(colorModal_, state_->showLinkCustomColorPicker());
    show(removeModal_, state_->showRemoveFromNoteConfirm());
    show(mentionModal_, state_->showMentionChoice());
}

void StyleEditorView::setSubject(const StyleEditorSubject& subject) {
    const StyleEditorSubject before = state_->subject();
    const RemoveFromNoteForm formBefore = state_->removeFromNoteForm();
    const bool restart = subject.id() != before.id() || subject.isLink() != before.isLink();
    state_->setSubject(subject);
    if (restart || formBefore != state_->removeFromNoteForm()) {
        build();
        syncModals();
        return;
    }
    refresh();
}

void StyleEditorView::setSourceIsLeft(bool sourceIsLeft) {
    state_->setSourceIsLeft(sourceIsLeft);
    refresh();
}

void StyleEditorView::refresh() {
    for (const auto& refresher : refreshers_)
        refresher();
    update();
}

QRect StyleEditorView::panelRect() const {
    return rect().adjusted(shadowMargin, shadowMargin / 2, -shadowMargin, -shadowMargin - shadowMargin / 2);
}

QSize StyleEditorView::sizeHint() const {
    const int h = column_ ? column_->sizeHint().height() : 400;
    // The scroll area sits 2 points inside the panel's top and bottom edges.
    return {panelWidth + 2 * shadowMargin, h + 2 * shadowMargin + 4};
}

void StyleEditorView::resizeEvent(QResizeEvent*) {
    scroll_->setGeometry(panelRect().adjusted(0, 2, 0, -2));
    // The column is shown as it is while it fits, and scrolls only when it does not.
    const bool fits = !column_ || std::max(column_->sizeHint().height(),
                                           column_->minimumSizeHint().height()) <= scroll_->height() + 4;
    scroll_->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void StyleEditorView::showEvent(QShowEvent*) {
    if (!appeared_) {
        appeared_ = true;
        state_->appear();
        refresh();
    }
}

void StyleEditorView::hideEvent(QHideEvent*) {
    state_->disappear();
}

void StyleEditorView::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel(panelRect());
    paintShadow(painter, continuousRoundedRect(panel, 18), withOpacity(theme.nodeShadowColor, 0.12), 18, 0,
                8);
    paintVornPanelSurface(painter, panel, theme);
}

} // namespace vorn
