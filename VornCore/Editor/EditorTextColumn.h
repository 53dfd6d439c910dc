#pragma once

// Where the note editor's text column lies and how wide its lines may be:
// prose lines are capped at a number of average characters, wide blocks (code
// blocks and tables) may use the column. All lengths are points.
//
// ProseMeasureTextContainer applies a column while lines are laid out: the
// layout engine asks it for each line fragment, and it shifts the fragment by
// the prose offset and narrows it to the prose or wide-block width. It tells
// its layout manager to lay out again only when a new column changes lines.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Text/StyledText.h"

#include <QFont>
#include <optional>

namespace vorn {

struct EditorTextColumn {
    static constexpr double gutterWidth = 44;
    static constexpr double leadingGap = 12;
    static constexpr double trailingGap = 32;
    static constexpr int maxProseCharacters = 72;
    static constexpr int fullScreenProseCharacters = 66;
    static constexpr double fullScreenMaxColumnWidth = 960;
    static constexpr double fullScreenSideMargin = 48;

    double leadingInset = 0;
    double trailingInset = 0;
    double columnWidth = 0;
    double proseWidth = 0;
    double proseOffset = 0;
    double characterWidth = 0;

    EditorTextColumn() = default;
    EditorTextColumn(double textViewWidth, bool fullScreen, double characterWidth, bool capsProse);

    double wideBlockWidth() const;
    // Same column, prose width and offset: the lines would not change.
    bool laysOutLines(const std::optional<EditorTextColumn>& other) const;
    int charactersPerLine() const;
    // Width of a sample sentence in the font divided by its 170 characters.
    static double averageCharacterWidth(const QFont& font);

    friend bool operator==(const EditorTextColumn&, const EditorTextColumn&) = default;
};

class ProseMeasureTextContainer;

// The layout side a container reports to; owned elsewhere, outlives the container's use of it.
class TextLayoutManager {
public:
    virtual ~TextLayoutManager() = default;
    virtual const StyledText* textStorage() const = 0;
    virtual void textContainerChangedGeometry(ProseMeasureTextContainer& container) = 0;
};

class ProseMeasureTextContainer {
public:
    explicit ProseMeasureTextContainer(Size size) : size_(size) {}

    Size size() const { return size_; }
    double lineFragmentPadding() const { return 0; }
    void setLayoutManager(TextLayoutManager* manager) { layoutManager_ = manager; }
    TextLayoutManager* layoutManager() const { return layoutManager_; }

    const std::optional<EditorTextColumn>& column() const { return column_; }
    void setColumn(const std::optional<EditorTextColumn>& column);
    // With a column every line fragment has to be asked for.
    bool isSimpleRectangularTextContainer() const { return !column_.has_value(); }

    // The plain container's fragment: the proposed rectangle within the container's width.
    Rect baseLineFragmentRect(const Rect& proposed) const;
    Rect lineFragmentRect(const Rect& proposed, qsizetype characterIndex) const;

private:
    bool usesWideLayout(qsizetype index, const StyledText& text) const;

    Size size_;
    std::optional<EditorTextColumn> column_;
    TextLayoutManager* layoutManager_ = nullptr;
};

} // namespace vorn
