#pragma once

// The Table menu of one cell: insert rows and columns, align the column,
// delete the row or the column. The header row gets no row above it and
// cannot be deleted; a one-column table keeps its column. The handler gets
// the chosen action. GUI thread only.

#include "VornCore/Markdown/MarkdownTable.h"

#include <functional>

class QMenu;
class QWidget;

namespace vorn::MarkdownTableMenu {

QMenu* tableMenu(const MarkdownTable& table, qsizetype row, qsizetype column,
                 std::function<void(TableEditAction)> handler, QWidget* parent);

} // namespace vorn::MarkdownTableMenu
