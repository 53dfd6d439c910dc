#include "Vorn/editor/MarkdownTableMenu.h"

#include "Vorn/views/SymbolImage.h"

#include <QMenu>
#include <tuple>

namespace vorn::MarkdownTableMenu {

QMenu* tableMenu(const MarkdownTable& table, qsizetype row, qsizetype column,
                 std::function<void(TableEditAction)> handler, QWidget* parent) {
    auto* menu = new QMenu(u"Table"_qs, parent);
    const QColor tint = menu->palette().color(QPalette::Text);
    menu->setIcon(symbolIcon(u"tablecells"_qs, tint));
    auto add = [&](QMenu* into, const QString& title, TableEditAction action, const QString& symbol) {
        QAction* item = into->addAction(symbolIcon(symbol, tint), title);
        QObject::connect(item, &QAction::triggered, into, [handler, action] { handler(action); });
        return item;
    };
    if (row > 0)
        add(menu, u"Insert Row Above"_qs, TableEditAction::insertRowAbove(), u"arrow.up.to.line"_qs);
    add(menu, u"Insert Row Below"_qs, TableEditAction::insertRowBelow(), u"arrow.down.to.line"_qs);
    menu->addSeparator();
    add(menu, u"Insert Column Left"_qs, TableEditAction::insertColumnLeft(), u"arrow.left.to.line"_qs);
    add(menu, u"Insert Column Right"_qs, TableEditAction::insertColumnRight(), u"arrow.right.to.line"_qs);
    menu->addSeparator();
    QMenu* align = menu->addMenu(u"Align Column"_qs);
    const TableColumnAlignment current = column >= 0 && column < table.alignments.size()
                                             ? table.alignments.at(column)
                                             : TableColumnAlignment::none;
    align->setIcon(symbolIcon(u"text.aligncenter"_qs, tint));
    const std::tuple<QString, TableColumnAlignment, QString> alignments[] = {
        {u"Default"_qs, TableColumnAlignment::none, u"text.justify"_qs},
        {u"Left"_qs, TableColumnAlignment::left, u"text.alignleft"_qs},
        {u"Center"_qs, TableColumnAlignment::center, u"text.aligncenter"_qs},
        {u"Right"_qs, TableColumnAlignment::right, u"text.alignright"_qs},
    };
    for (const auto& [title, alignment, symbol] : alignments) {
        QAction* item = add(align, title, TableEditAction::align(alignment), symbol);
        item->setCheckable(true);
        item->setChecked(alignment == current);
    }
    menu->addSeparator();
    // The delete items are destructive.
    if (row > 0)
        add(menu, u"Delete Row"_qs, TableEditAction::deleteRow(), u"trash"_qs);
    if (table.columnCount() > 1)
        add(menu, u"Delete Column"_qs, TableEditAction::deleteColumn(), u"trash"_qs);
    return menu;
}

} // namespace vorn::MarkdownTableMenu
