#pragma once

// The state of the style editor of one link or one line shape, without
// widgets: the presenter's inputs, the edited values and the operations
// through which every section of the panel changes its subject.
//
// The editor never changes the canvas model. Each edit builds a changed copy
// of the subject and hands it to `onChange`; the presenter applies it and
// sends the stored value back through `setSubject`. For a line the editor
// also groups edits into undo steps with a `LineEditorUndoTracker`: a line
// style, arrowhead, arrow or colour change commits at once (`onCommitLine`
// with the line before and after), a thickness drag commits when the slider
// is released, and label typing joins the next commit. Per action the order
// is: record the emitted line, `onChange`, then `onCommitLine`.
//
// The left and right arrows name the ends as the user sees them; the
// subject's source and target arrows name them as stored. They map through
// `sourceIsOnLeft()`.
//
// Every callback is called synchronously from the action that causes it.
// GUI thread only.

#include "Vorn/Inspectors/StyleEditorSubject.h"
#include "Vorn/Theme/ThemeManager.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vorn {

struct StyleEditorInputs {
    StyleEditorInputs(StyleEditorSubject subject, QString leftNodeTitle, QString rightNodeTitle)
        : subject(std::move(subject)), leftNodeTitle(std::move(leftNodeTitle)),
          rightNodeTitle(std::move(rightNodeTitle)) {}

    StyleEditorSubject subject;
    QString leftNodeTitle;
    QString rightNodeTitle;
    std::optional<QString> sourceTitle;
    std::optional<QString> targetTitle;
    bool sourceIsLeft = true;
    std::optional<QString> savedRelationNoteTitle;
    std::optional<QString> derivedLabel;
    std::vector<QString> mentions;
};

struct LinkStyleEditorPanelModel;

// The link editor's inputs, from the window's panel model of the link.
StyleEditorInputs linkStyleEditorInputs(const LinkStyleEditorPanelModel& model);
// The line editor's: the ends "Left" and "Right", the left end from the geometry.
StyleEditorInputs lineStyleEditorInputs(const DiagramPrimitive& line,
                                        std::optional<QString> savedRelationNoteTitle);

struct StyleEditorCallbacks {
    std::function<void(const StyleEditorSubject&)> onChange;
    // Optional; only the line editor passes it.
    std::function<void(const DiagramPrimitive& before, const DiagramPrimitive& after)> onCommitLine;
    // Optional. An absent label drops the link's own label.
    std::function<void(const std::optional<QString>&)> onLabelChange;
    std::function<void(int)> onUseLinkLabel;
    std::function<void()> onDelete;
    std::function<void()> onRemoveFromNote;
    std::function<void()> onSwapDirection;
    std::function<void()> onClose;
};

// The remove-from-note button of the actions row.
enum class RemoveFromNoteForm {
    none,
    relation, // a link between two notes: asks for confirmation first
    line,     // a line with a saved relation: at once
};

class StyleEditorState {
public:
    // Sets every view state from the inputs; a line gets a tracker whose
    // committed line is the line.
    StyleEditorState(StyleEditorInputs inputs, StyleEditorCallbacks callbacks, ThemeManager& theme);

    const StyleEditorInputs& inputs() const { return inputs_; }
    const StyleEditorSubject& subject() const { return inputs_.subject; }

    // ---- View state ----
    const QColor& linkUIColor() const { return linkUIColor_; }
    bool showLinkCustomColorPicker() const { return showColorPicker_; }
    ArrowheadStyle arrowheadStyle() const { return arrowheadStyle_; }
    LineStyle lineStyle() const { return lineStyle_; }
    double lineThickness() const { return lineThickness_; }
    double labelFontSize() const { return labelFontSize_; }
    bool leftArrow() const { return leftArrow_; }
    bool rightArrow() const { return rightArrow_; }
    const QString& labelText() const { return labelText_; }
    bool showRemoveFromNoteConfirm() const { return showRemoveFromNoteConfirm_; }
    bool showMentionChoice() const { return showMentionChoice_; }
    const std::optional<LineEditorUndoTracker>& lineUndoTracker() const { return tracker_; }

    // ---- From the presenter ----
    // Another link or line (another id) starts the editor over; a changed
    // value of the same one reloads the view state from it.
    void setSubject(const StyleEditorSubject& subject);
    void setSourceIsLeft(bool sourceIsLeft);
    void setMentions(std::vector<QString> mentions, std::optional<QString> derivedLabel);

    // ---- Lifecycle ----
    void appear();
    void disappear();

    // ---- Edits of the controls ----
    void setLineStyle(LineStyle style);
    void setLineThickness(double thickness);
    void thicknessEditingChanged(bool editing);
    void setLabelFontSize(double size);
    void setLabelText(const QString& text);
    void setArrow(bool isLeft, bool on);
    void setArrowheadSelection(ArrowheadStyle style);
    // The colour picker wrote a colour: shown at once and applied.
    void pickColor(const QColor& color);
    void setShowLinkCustomColorPicker(bool shown) { showColorPicker_ = shown; }
    // "Ink": back to the stored ink colour.
    void resetColor() { applyColor(std::nullopt); }

    // ---- Label section ----
    void useLinkLabelAction();
    void chooseMention(int index);
    void dismissMentionChoice() { showMentionChoice_ = false; }
    void resetLabel();

    // ---- Actions row ----
    void deleteSubject();
    void pressRemoveFromNote();
    void confirmRemoveFromNote();
    void cancelRemoveFromNote() { showRemoveFromNoteConfirm_ = false; }
    void close();

    // ---- Shared operations ----
    bool sourceIsOnLeft() const;
    QColor displayColor() const;
    bool hasCustomColor() const;
    void applyStyle(std::optional<ArrowheadStyle> arrowheadStyle, std::optional<LineStyle> lineStyle,
                    std::optional<double> thickness, std::optional<double> labelFontSize);
    void applyLabelText(const QString& text);
    void applyColor(const std::optional<LinkColor>& color);
    void commitLine(const DiagramPrimitive& line);

    // ---- What the sections show ----
    QString headerTitle() const; // "Link" or "Line"
    QString leftChipText() const;
    QString rightChipText() const;
    QString labelPlaceholder() const;
    QString displayedLabel() const;
    bool useLinkLabelEnabled() const;
    bool showsLinkLabelTools() const; // "Use link label" (a relation between two notes)
    bool showsResetLabel() const;
    RemoveFromNoteForm removeFromNoteForm() const;
    QString labelPositionReading() const;
    static QString thicknessReading(double thickness); // "2.5 pt"
    static QString fontSizeReading(double size);       // "13 pt" for 13.9
    // Trimmed; 13 or more characters keep their first 10 and "…".
    static QString shortTitle(const QString& title);
    // The left end as the user sees it: the start of a line whose ends are at
    // least 20 points apart horizontally and lies left of its end, or of a
    // steeper line whose start is the upper end.
    static bool lineSourceIsLeft(const DiagramPrimitive& line);

private:
    void loadStateFromSubject();
    void resetViewState();
    void recordEmittedLine(const DiagramPrimitive& line);

    StyleEditorInputs inputs_;
    StyleEditorCallbacks callbacks_;
    ThemeManager& theme_;
    QColor linkUIColor_;
    bool showColorPicker_ = false;
    ArrowheadStyle arrowheadStyle_ = ArrowheadStyle::none;
    LineStyle lineStyle_ = LineStyle::solid;
    double lineThickness_ = 0;
    double labelFontSize_ = 14;
    bool leftArrow_ = false;
    bool rightArrow_ = false;
    QString labelText_;
    bool showRemoveFromNoteConfirm_ = false;
    bool showMentionChoice_ = false;
    std::optional<LineEditorUndoTracker> tracker_;
};

} // namespace vorn
