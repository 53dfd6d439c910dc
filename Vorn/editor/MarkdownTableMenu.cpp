#include "Vorn/editor/MarkdownTableMenu.h"

#include <QMenu>

namespace vorn::MarkdownTableMenu {

QMenu* tableMenu(const MarkdownTable& table, qsizetype row, qsizetype column,
                 std::function<void(TableEditAction)> handler, QWidget* parent) {
    auto* menu = new QMenu(u"Table"_qs, parent);
    auto add = [&](QMenu* into, const QString& title, TableEditAction action) {
        QAction* item = into->addAction(title);
        QObject::connect(item, &QAction::triggered, into, [handler, action] { handler(action); });
        return item;
    };
    if (row > 0)
        add(menu, u"Insert Row Above"_qs, TableEditAction::insertRowAbove());
    add(menu, u"Insert Row Below"_qs, TableEditAction::insertRowBelow());
    menu->addSeparator();
    add(menu, u"Insert Column Left"_qs, TableEditAction::insertColumnLeft());
    add(menu, u"Insert Column Right"_qs, TableEditAction::insertColumnRight());
    menu->addSeparator();
    QMenu* align = menu->addMenu(u"Align Column"_qs);
    const TableColumnAlignment current = column >= 0 && column < table.alignments.size()
                                             ? table.alignments.at(column)
                                             : TableColumnAlignment::none;
    const std::pair<QString, TableColumnAlignment> alignments[] = {
        {u"Default"_qs, TableColumnAlignment::none},
        {u"Left"_qs, TableColumnAlignment::left},
        {u"Center"_qs, TableColumnAlignment::center},
        {u"Right"_qs, TableColumnAlignment::right},
    };
    for (const auto& [title, alignment] : alignments) {
        QAction* item = add(align, title, TableEditAction::align(alignment));
        item->setCheckable(true);
        item->setChecked(alignment == current);
    }
    menu->addSeparator();
    if (row > 0)
        add(menu, u"Delete Row"_qs, TableEditAction::deleteRow());
    if (table.columnCount() > 1)
        add(menu, u"Delete Column"_qs, TableEditAction::deleteColumn());
    return menu;
}

} // namespace vorn::MarkdownTableMenu
