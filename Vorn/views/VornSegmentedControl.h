#pragma once

// The one segmented picker: a row of segments (a symbol or a short text each)
// on a faint track, the selected one on an accent indicator that slides to a
// newly tapped segment with a spring (response 0.3 s, damping 0.85). The
// control keeps no selection of its own: it reads the selection binding on
// every draw, writes the tapped segment's value into it, and moves the
// indicator without animation when the binding is changed from outside
// (call `update()` after such a change). A selection that matches no segment
// shows no indicator. Each segment's label is its tooltip and accessible
// name. Colours follow the theme on every draw. By default the control is as
// wide as its segments; `setFillsWidth(true)` stretches it over the width it
// is given, the segments sharing it equally where they fit. GUI thread only.

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/Binding.h"
#include "VornCore/Markdown/EditorMode.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace vorn {

class SpringAnimation;

struct SegmentFace {
    QString label;
    std::optional<QString> symbol;
};

class VornSegmentedControlView final : public QWidget {
    Q_OBJECT

public:
    // `selectedIndex` answers the segment the binding selects, or -1;
    // `select` writes the value of a tapped segment.
    VornSegmentedControlView(std::vector<SegmentFace> faces, std::function<int()> selectedIndex,
                             std::function<void(int)> select, ThemeManager& theme, QWidget* parent = nullptr);

    int selectedIndex() const { return selectedIndex_ ? selectedIndex_() : -1; }
    const std::vector<SegmentFace>& faces() const { return faces_; }
    // A segment's frame, and where the indicator is drawn now (empty without one).
    QRectF segmentRect(int index) const;
    QRectF indicatorRect() const;
    // Taps the segment as a pointer would.
    void activate(int index);
    void setFillsWidth(bool fills);
    bool fillsWidth() const { return fillsWidth_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    double naturalWidth(int index) const;
    double segmentWidth(int index) const;
    int segmentAt(QPointF point) const;
    // Follows the binding: jumps to a segment chosen elsewhere.
    void syncIndicator();

    std::vector<SegmentFace> faces_;
    std::function<int()> selectedIndex_;
    std::function<void(int)> select_;
    ThemeManager& theme_;
    int indicatorIndex_ = -1;
    bool fillsWidth_ = false;
    SpringAnimation* left_ = nullptr;
    SpringAnimation* width_ = nullptr;
};

template <typename Value>
struct Segment {
    Value value;
    QString label;
    std::optional<QString> symbol;
};

template <typename Value>
VornSegmentedControlView* makeVornSegmentedControl(Binding<Value> selection,
                                                   std::vector<Segment<Value>> segments, ThemeManager& theme,
                                                   QWidget* parent = nullptr) {
    std::vector<SegmentFace> faces;
    std::vector<Value> values;
    for (auto& segment : segments) {
        faces.push_back(SegmentFace{segment.label, segment.symbol});
        values.push_back(segment.value);
    }
    auto index = [selection, values] {
        if (!selection.get)
            return -1;
        const Value current = selection.get();
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] == current)
                return static_cast<int>(i);
        return -1;
    };
    auto select = [selection, values](int i) {
        if (selection.set && i >= 0 && static_cast<std::size_t>(i) < values.size())
            selection.set(values[static_cast<std::size_t>(i)]);
    };
    return new VornSegmentedControlView(std::move(faces), index, select, theme, parent);
}

// "Writer" (pencil) and "Source" (code brackets), in the order of the modes.
VornSegmentedControlView* makeEditorModeSegmentedControl(Binding<EditorMode> mode, ThemeManager& theme,
                                                         QWidget* parent = nullptr);

} // namespace vorn
