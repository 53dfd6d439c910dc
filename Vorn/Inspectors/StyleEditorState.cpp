#include "Vorn/Inspectors/StyleEditorState.h"

#include "Vorn/Canvas/LinkStyleEditorPanelModel.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The whole-number part as "%lld"; a value that is not finite or lies beyond
// the 64-bit range reads as a dash rather than an undefined conversion.
QString wholeNumberText(double value) {
    const double whole = std::trunc(value);
    if (!std::isfinite(whole) || std::abs(whole) >= 9.2e18)
        return QStringLiteral("–");
    return QString::asprintf("%lld", static_cast<long long>(whole));
}

} // namespace

StyleEditorInputs linkStyleEditorInputs(const LinkStyleEditorPanelModel& model) {
    StyleEditorInputs in(StyleEditorSubject::link(model.link), model.leftEndpointTitle,
                         model.rightEndpointTitle);
    in.sourceTitle = model.sourceTitle;
    in.targetTitle = model.targetTitle;
    in.sourceIsLeft = model.sourceIsLeft;
    in.derivedLabel = model.derivedLabel;
    in.mentions = model.mentions;
    return in;
}

StyleEditorInputs lineStyleEditorInputs(const DiagramPrimitive& line,
                                        std::optional<QString> savedRelationNoteTitle) {
    StyleEditorInputs in(StyleEditorSubject::line(line), QStringLiteral("Left"), QStringLiteral("Right"));
    in.sourceIsLeft = StyleEditorState::lineSourceIsLeft(line);
    in.savedRelationNoteTitle = std::move(savedRelationNoteTitle);
    return in;
}

StyleEditorState::StyleEditorState(StyleEditorInputs inputs, StyleEditorCallbacks callbacks,
                                   ThemeManager& theme)
    : inputs_(std::move(inputs)), callbacks_(std::move(callbacks)), theme_(theme) {
    resetViewState();
}

void StyleEditorState::resetViewState() {
    showColorPicker_ = false;
    showRemoveFromNoteConfirm_ = false;
    showMentionChoice_ = false;
    tracker_.reset();
    if (const Link* link = subject().asLink()) {
        linkUIColor_ = link->effectiveColor().ui();
        labelFontSize_ = link->style.labelFontSize;
    } else {
        linkUIColor_ = QColor(Qt::transparent);
        labelFontSize_ = 14;
        tracker_ = LineEditorUndoTracker{*subject().asLine(), std::nullopt};
    }
    loadStateFromSubject();
    if (const Link* link = subject().asLink())
        linkUIColor_ = link->effectiveColor().ui();
    else
        linkUIColor_ = QColor(Qt::transparent);
}

void StyleEditorState::setSubject(const StyleEditorSubject& subject) {
    if (subject.id() != inputs_.subject.id() || subject.isLink() != inputs_.subject.isLink()) {
        inputs_.subject = subject;
        resetViewState();
        appear();
        return;
    }
    if (subject == inputs_.subject)
        return;
    inputs_.subject = subject;
    loadStateFromSubject();
}

void StyleEditorState::setSourceIsLeft(bool sourceIsLeft) {
    if (sourceIsLeft == inputs_.sourceIsLeft)
        return;
    inputs_.sourceIsLeft = sourceIsLeft;
    loadStateFromSubject();
}

void StyleEditorState::setMentions(std::vector<QString> mentions, std::optional<QString> derivedLabel) {
    inputs_.mentions = std::move(mentions);
    inputs_.derivedLabel = std::move(derivedLabel);
}

void StyleEditorState::loadStateFromSubject() {
    const bool left = sourceIsOnLeft();
    if (const Link* link = subject().asLink()) {
        arrowheadStyle_ = link->style.arrowheadStyle;
        lineStyle_ = link->style.lineStyle;
        lineThickness_ = link->style.lineThickness;
        labelFontSize_ = link->style.labelFontSize;
        leftArrow_ = left ? link->style.sourceArrow : link->style.targetArrow;
        rightArrow_ = left ? link->style.targetArrow : link->style.sourceArrow;
        labelText_ = link->label.value_or(QString());
    } else {
        const DiagramPrimitive& line = *subject().asLine();
        if (tracker_)
            tracker_->rebase(line);
        arrowheadStyle_ = line.arrowheadStyle;
        lineStyle_ = line.lineStyle;
        lineThickness_ = line.strokeWidth;
        leftArrow_ = left ? line.sourceArrow : line.targetArrow;
        rightArrow_ = left ? line.targetArrow : line.sourceArrow;
        labelText_ = line.title.value_or(QString());
    }
    linkUIColor_ = displayColor();
}

void StyleEditorState::appear() {
    linkUIColor_ = displayColor();
}

void StyleEditorState::disappear() {
    if (const DiagramPrimitive* line = subject().asLine())
        commitLine(*line);
}

bool StyleEditorState::lineSourceIsLeft(const DiagramPrimitive& line) {
    const auto [start, end] = line.segmentEndpoints();
    if (std::abs(end.x - start.x) >= 20)
        return start.x < end.x;
    return start.y <= end.y;
}

bool StyleEditorState::sourceIsOnLeft() const {
    if (subject().isLink())
        return inputs_.sourceIsLeft;
    return lineSourceIsLeft(*subject().asLine());
}

QColor StyleEditorState::displayColor() const {
    const ThemeProtocol& theme = theme_.selectedTheme();
    if (const Link* link = subject().asLink())
        return link->followsThemeInk() ? theme.canvasLinkColor : link->effectiveColor().ui();
    const DiagramPrimitive& line = *subject().asLine();
    if (line.color)
        if (auto parsed = Link::visualUIColor(*line.color))
            return parsed->ui();
    return theme.brandAccent;
}

bool StyleEditorState::hasCustomColor() const {
    if (const Link* link = subject().asLink())
        return link->style.colorOverride.has_value();
    return subject().asLine()->color.has_value();
}

void StyleEditorState::recordEmittedLine(const DiagramPrimitive& line) {
    if (tracker_)
        tracker_->emittedLine = line;
}

void StyleEditorState::commitLine(const DiagramPrimitive& line) {
    if (!tracker_ || isSameLineContent(line, tracker_->committedLine))
        return;
    const DiagramPrimitive before = tracker_->committedLine;
    tracker_->committedLine = line;
    tracker_->emittedLine.reset();
    if (callbacks_.onCommitLine)
        callbacks_.onCommitLine(before, line);
}

void StyleEditorState::applyStyle(std::optional<ArrowheadStyle> arrowheadStyle,
                                  std::optional<LineStyle> lineStyle, std::optional<double> thickness,
                                  std::optional<double> labelFontSize) {
    const bool left = sourceIsOnLeft();
    const bool sourceArrow = left ? leftArrow_ : rightArrow_;
    const bool targetArrow = left ? rightArrow_ : leftArrow_;
    if (const Link* current = subject().asLink()) {
        Link link = *current;
        if (arrowheadStyle)
            link.style.arrowheadStyle = *arrowheadStyle;
        if (lineStyle)
            link.style.lineStyle = *lineStyle;
        if (thickness)
            link.style.lineThickness = *thickness;
        if (labelFontSize)
            link.style.labelFontSize = std::max(std::min(*labelFontSize, 32.0), 8.0);
        link.style.sourceArrow = sourceArrow;
        link.style.targetArrow = targetArrow;
        if ((sourceArrow || targetArrow) && link.style.arrowheadStyle == ArrowheadStyle::none)
            link.style.arrowheadStyle = ArrowheadStyle::arrow;
        if (callbacks_.onChange)
            callbacks_.onChange(StyleEditorSubject::link(link));
        return;
    }
    DiagramPrimitive line = *subject().asLine();
    if (arrowheadStyle)
        line.arrowheadStyle = *arrowheadStyle;
    if (lineStyle)
        line.lineStyle = *lineStyle;
    if (thickness)
        line.strokeWidth = *thickness;
    line.sourceArrow = sourceArrow;
    line.targetArrow = targetArrow;
    if ((sourceArrow || targetArrow) && line.arrowheadStyle == ArrowheadStyle::none)
        line.arrowheadStyle = ArrowheadStyle::arrow;
    arrowheadStyle_ = line.arrowheadStyle;
    recordEmittedLine(line);
    if (callbacks_.onChange)
        callbacks_.onChange(StyleEditorSubject::line(line));
    if (!thickness)
        commitLine(line);
}

void StyleEditorState::applyLabelText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (const DiagramPrimitive* current = subject().asLine()) {
        DiagramPrimitive line = *current;
        line.title = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
        recordEmittedLine(line);
        if (callbacks_.onChange)
            callbacks_.onChange(StyleEditorSubject::line(line));
        return;
    }
    const Link& link = *subject().asLink();
    if (text == link.label.value_or(QString()))
        return;
    if (callbacks_.onLabelChange)
        callbacks_.onLabelChange(trimmed);
}

void StyleEditorState::applyColor(const std::optional<LinkColor>& color) {
    if (const Link* current = subject().asLink()) {
        Link link = *current;
        link.style.colorOverride = color;
        if (color)
            link.strokeColorRole = LinkStrokeColorRole::fixed;
        if (callbacks_.onChange)
            callbacks_.onChange(StyleEditorSubject::link(link));
        linkUIColor_ =
            link.followsThemeInk() ? theme_.selectedTheme().canvasLinkColor : link.effectiveColor().ui();
        return;
    }
    DiagramPrimitive line = *subject().asLine();
    line.color =
        color ? std::optional<QString>(Link::hexString(LinkColor::fromQColor(color->ui()))) : std::nullopt;
    recordEmittedLine(line);
    if (callbacks_.onChange)
        callbacks_.onChange(StyleEditorSubject::line(line));
    commitLine(line);
    std::optional<LinkColor> parsed = line.color ? Link::visualUIColor(*line.color) : std::nullopt;
    linkUIColor_ = parsed ? parsed->ui() : theme_.selectedTheme().brandAccent;
}

void StyleEditorState::setLineStyle(LineStyle style) {
    if (style == lineStyle_)
        return;
    lineStyle_ = style;
    applyStyle(std::nullopt, style, std::nullopt, std::nullopt);
}

void StyleEditorState::setLineThickness(double thickness) {
    if (thickness == lineThickness_)
        return;
    lineThickness_ = thickness;
    applyStyle(std::nullopt, std::nullopt, thickness, std::nullopt);
}

void StyleEditorState::thicknessEditingChanged(bool editing) {
    if (editing)
        return;
    if (const DiagramPrimitive* line = subject().asLine())
        commitLine(*line);
}

void StyleEditorState::setLabelFontSize(double size) {
    if (size == labelFontSize_)
        return;
    labelFontSize_ = size;
    applyStyle(std::nullopt, std::nullopt, std::nullopt, size);
}

void StyleEditorState::setLabelText(const QString& text) {
    if (text == labelText_)
        return;
    labelText_ = text;
    applyLabelText(text);
}

void StyleEditorState::setArrow(bool isLeft, bool on) {
    (isLeft ? leftArrow_ : rightArrow_) = on;
    if (subject().isLine()) {
        applyStyle(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    const bool s = sourceIsOnLeft();
    const bool sourceFlag = s ? leftArrow_ : rightArrow_;
    const bool targetFlag = s ? rightArrow_ : leftArrow_;
    if (sourceFlag != targetFlag && sourceFlag) {
        if (callbacks_.onSwapDirection)
            callbacks_.onSwapDirection();
        return;
    }
    Link link = *subject().asLink();
    link.style.sourceArrow = sourceFlag;
    link.style.targetArrow = targetFlag;
    if (link.style.arrowheadStyle == ArrowheadStyle::none && (sourceFlag || targetFlag))
        link.style.arrowheadStyle = ArrowheadStyle::arrow;
    arrowheadStyle_ = link.style.arrowheadStyle;
    if (callbacks_.onChange)
        callbacks_.onChange(StyleEditorSubject::link(link));
}

void StyleEditorState::setArrowheadSelection(ArrowheadStyle style) {
    arrowheadStyle_ = style;
    applyStyle(style, std::nullopt, std::nullopt, std::nullopt);
}

void StyleEditorState::pickColor(const QColor& color) {
    linkUIColor_ = color;
    applyColor(LinkColor::fromQColor(color));
}

void StyleEditorState::useLinkLabelAction() {
    if (!useLinkLabelEnabled())
        return;
    if (inputs_.mentions.size() < 2) {
        if (callbacks_.onUseLinkLabel)
            callbacks_.onUseLinkLabel(0);
        return;
    }
    showMentionChoice_ = true;
}

void StyleEditorState::chooseMention(int index) {
    showMentionChoice_ = false;
    if (index < 0 || index >= static_cast<int>(inputs_.mentions.size()))
        return;
    if (callbacks_.onUseLinkLabel)
        callbacks_.onUseLinkLabel(index);
}

void StyleEditorState::resetLabel() {
    if (callbacks_.onLabelChange)
        callbacks_.onLabelChange(std::nullopt);
}

void StyleEditorState::deleteSubject() {
    if (callbacks_.onDelete)
        callbacks_.onDelete();
}

void StyleEditorState::pressRemoveFromNote() {
    switch (removeFromNoteForm()) {
    case RemoveFromNoteForm::none:
        return;
    case RemoveFromNoteForm::relation:
        showRemoveFromNoteConfirm_ = true;
        return;
    case RemoveFromNoteForm::line:
        if (callbacks_.onRemoveFromNote)
            callbacks_.onRemoveFromNote();
        return;
    }
}

void StyleEditorState::confirmRemoveFromNote() {
    showRemoveFromNoteConfirm_ = false;
    if (callbacks_.onRemoveFromNote)
        callbacks_.onRemoveFromNote();
}

void StyleEditorState::close() {
    if (callbacks_.onClose)
        callbacks_.onClose();
}

QString StyleEditorState::headerTitle() const {
    return subject().isLink() ? QStringLiteral("Link") : QStringLiteral("Line");
}

QString StyleEditorState::leftChipText() const {
    return shortTitle(inputs_.sourceTitle.value_or(inputs_.leftNodeTitle));
}

QString StyleEditorState::rightChipText() const {
    return shortTitle(inputs_.targetTitle.value_or(inputs_.rightNodeTitle));
}

QString StyleEditorState::labelPlaceholder() const {
    const Link* link = subject().asLink();
    if (!link)
        return QStringLiteral("depends on");
    if (link->label)
        return QStringLiteral("Label");
    return inputs_.derivedLabel.value_or(QStringLiteral("Label"));
}

QString StyleEditorState::displayedLabel() const {
    const Link* link = subject().asLink();
    if (!link)
        return {};
    if (link->label)
        return *link->label;
    return inputs_.derivedLabel.value_or(QString());
}

bool StyleEditorState::useLinkLabelEnabled() const {
    return !displayedLabel().trimmed().isEmpty() && !inputs_.mentions.empty();
}

bool StyleEditorState::showsLinkLabelTools() const {
    const Link* link = subject().asLink();
    return link && link->type == LinkType::interfile;
}

bool StyleEditorState::showsResetLabel() const {
    const Link* link = subject().asLink();
    return showsLinkLabelTools() && link->label.has_value();
}

RemoveFromNoteForm StyleEditorState::removeFromNoteForm() const {
    if (const Link* link = subject().asLink())
        return link->type == LinkType::interfile && link->targetNodeID ? RemoveFromNoteForm::relation
                                                                       : RemoveFromNoteForm::none;
    return subject().asLine()->savedRelation ? RemoveFromNoteForm::line : RemoveFromNoteForm::none;
}

QString StyleEditorState::labelPositionReading() const {
    const Link* link = subject().asLink();
    if (!link)
        return {};
    const Size offset = link->style.labelPositionOffset;
    return QStringLiteral("x ") + wholeNumberText(offset.width) + QStringLiteral("  y ") +
           wholeNumberText(offset.height);
}

QString StyleEditorState::thicknessReading(double thickness) {
    return QString::asprintf("%.1f", thickness) + QStringLiteral(" pt");
}

QString StyleEditorState::fontSizeReading(double size) {
    return wholeNumberText(size) + QStringLiteral(" pt");
}

QString StyleEditorState::shortTitle(const QString& title) {
    const QString trimmed = title.trimmed();
    if (trimmed.size() >= 13)
        return trimmed.left(10) + QChar(0x2026);
    return trimmed;
}

} // namespace vorn
