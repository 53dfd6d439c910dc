#pragma once

// The state of the node appearance picker, without widgets: the search
// query, the selected appearance, the sections to show and the recent
// choices.
//
// Recent choices are stored under "vorn.nodeAppearanceRecents" as the raw
// values of the appearances, most recent first, joined with "," and nothing
// else: at most 6, each at most once ("server,card,user"). Reading drops
// empty pieces and pieces that name no appearance; the next recording
// rewrites the value without them.
//
// Tapping a tile or "Reset to Card" only selects; "Done" applies a selection
// that differs from the node's stored appearance through `onApply`, records
// the selected appearance (also when nothing was picked) and closes; "Cancel"
// only closes. GUI thread only (the settings object is the caller's).

#include "VornCore/Document/NodeAppearance.h"
#include "VornCore/Document/NoteNode.h"

#include <QString>
#include <functional>
#include <vector>

class QSettings;

namespace vorn {

namespace NodeAppearanceRecents {
inline constexpr const char* key = "vorn.nodeAppearanceRecents";
inline constexpr std::size_t limit = 6;
std::vector<NodeAppearance> decode(const QString& stored);
// The stored value after recording `choice`.
QString recording(const QString& stored, NodeAppearance choice);
std::vector<NodeAppearance> load(const QSettings& settings);
void record(QSettings& settings, NodeAppearance choice);
} // namespace NodeAppearanceRecents

struct NodeAppearanceGroup {
    QString title;
    std::vector<NodeAppearance> appearances;
};

// "Shapes", "People", "Systems", "Product"; player and ux belong to none.
const std::vector<NodeAppearanceGroup>& nodeAppearanceGroups();

// The symbol a tile draws: the appearance's own, else "capsule" (terminal),
// "diamond" (decision) or "rectangle" (card).
QString nodeAppearanceGlyph(NodeAppearance appearance);

struct NodeAppearancePickerSection {
    QString title;
    // Empty for the bare "All" heading.
    std::vector<NodeAppearance> appearances;
    friend bool operator==(const NodeAppearancePickerSection&, const NodeAppearancePickerSection&) = default;
};

class NodeAppearancePickerState {
public:
    // `settings` and the callbacks outlive the state.
    NodeAppearancePickerState(NoteNode node, std::function<void(NodeAppearance)> onApply,
                              std::function<void()> close, QSettings& settings);

    const NoteNode& node() const { return node_; }
    void setNode(NoteNode node) { node_ = std::move(node); }
    const QString& search() const { return search_; }
    void setSearch(const QString& search) { search_ = search; }
    QString normalizedQuery() const;
    NodeAppearance selectedAppearance() const { return selected_; }
    bool hasSelection() const { return hasSelection_; }
    std::vector<NodeAppearance> recents() const;

    // "Recents" (when the query is empty and there are recents), the "All"
    // heading (when the query is empty), then each group with a match.
    std::vector<NodeAppearancePickerSection> sections() const;

    void pick(NodeAppearance appearance);
    void resetToCard() { pick(NodeAppearance::card); }
    void done();
    void cancel();

private:
    NoteNode node_;
    std::function<void(NodeAppearance)> onApply_;
    std::function<void()> close_;
    QSettings& settings_;
    QString search_;
    NodeAppearance selected_;
    bool hasSelection_ = false;
};

} // namespace vorn
