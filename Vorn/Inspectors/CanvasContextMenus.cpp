#include "Vorn/Inspectors/CanvasContextMenus.h"

#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <algorithm>
#include <ostream>

namespace vorn {

namespace {

using Entry = CanvasContextMenuEntry;

Entry menuRow(QString title, QString symbol, bool red, std::function<void()> action) {
    Entry e;
    e.kind = Entry::Kind::row;
    e.title = std::move(title);
    e.systemImage = std::move(symbol);
    e.isRed = red;
    e.action = std::move(action);
    return e;
}

Entry menuSeparator() {
    Entry e;
    e.kind = Entry::Kind::separator;
    return e;
}

} // namespace

double CanvasContextMenu::height() const {
    double h = 0;
    for (const Entry& e : entries)
        h += e.height();
    return h;
}

std::ostream& operator<<(std::ostream& os, const CanvasContextMenu& menu) {
    for (const Entry& e : menu.entries) {
        switch (e.kind) {
        case Entry::Kind::separator:
            os << "separator\n";
            break;
        case Entry::Kind::row:
            os << (e.isRed ? "row! " : "row ") << e.title.toStdString() << ' ' << e.systemImage.toStdString()
               << (e.isEnabled() ? "" : " (does nothing)") << '\n';
            break;
        case Entry::Kind::noteMenu: {
            os << "notes " << e.title.toStdString() << " [";
            for (std::size_t i = 0; i < e.notes.size(); ++i)
                os << (i ? ", " : "") << e.notes[i].title.toStdString();
            os << "]\n";
            break;
        }
        }
    }
    return os;
}

CanvasContextMenu GroupContextMenu::menu() const {
    return {{menuRow(QStringLiteral("Rename"), QStringLiteral("pencil.line"), false, onRename),
             menuSeparator(),
             menuRow(kind == DiagramPrimitiveKind::group ? QStringLiteral("Delete Group")
                                                         : QStringLiteral("Delete Line"),
                     QStringLiteral("minus.circle.fill"), true, onDelete)},
            CanvasContextMenuBackdrop::glass};
}

CanvasContextMenu LinkContextMenu::menu() const {
    CanvasContextMenu m{
        {menuRow(QStringLiteral("Remove from Canvas"), QStringLiteral("trash"), true, onDelete)},
        CanvasContextMenuBackdrop::panelSurface};
    if (canRemoveFromNote) {
        m.entries.push_back(menuSeparator());
        m.entries.push_back(menuRow(QStringLiteral("Remove from Note"), QStringLiteral("text.badge.minus"),
                                    true, onRemoveFromNote));
    }
    return m;
}

bool LinkContextMenu::canRemove(const Link& link, const std::vector<Mention>& mentions) {
    return link.type == LinkType::interfile && !mentions.empty();
}

CanvasContextMenu MarkContextMenu::menu() const {
    CanvasContextMenu m{{menuRow(isInk ? QStringLiteral("Recognize Ink") : QStringLiteral("Edit Text"),
                                 QStringLiteral("pencil.line"), false, onEdit)},
                        CanvasContextMenuBackdrop::glass};
    if (!notes.empty()) {
        m.entries.push_back(menuSeparator());
        Entry pull;
        pull.kind = Entry::Kind::noteMenu;
        pull.title = QStringLiteral("Add to note");
        pull.systemImage = QStringLiteral("text.badge.plus");
        for (const NoteNode& note : notes)
            pull.notes.push_back({note.id, note.displayTitle()});
        pull.onPickNote = [onAdd = onAddToNote](const QUuid& id) {
            if (onAdd)
                onAdd(id);
        };
        m.entries.push_back(std::move(pull));
    }
    m.entries.push_back(menuSeparator());
    m.entries.push_back(menuRow(isInk ? QStringLiteral("Ungroup Ink") : QStringLiteral("Delete Text"),
                                QStringLiteral("minus.circle.fill"), true, onDelete));
    return m;
}

std::vector<NoteNode> MarkContextMenu::candidateNotes(const std::vector<NoteNode>& nodes) {
    std::vector<NoteNode> out;
    for (const NoteNode& node : nodes)
        if (node.kind == CanvasNodeKind::note)
            out.push_back(node);
    std::stable_sort(out.begin(), out.end(), [](const NoteNode& a, const NoteNode& b) {
        return compareNamesForBrowsing(a.displayTitle(), b.displayTitle()) < 0;
    });
    return out;
}

CanvasContextMenu NodeContextMenu::menu() const {
    CanvasContextMenu m{{menuRow(QStringLiteral("Rename"), QStringLiteral("pencil.line"), false, onRename),
                         menuSeparator(),
                         menuRow(QStringLiteral("Change Appearance…"), QStringLiteral("square.on.circle"),
                                 false, onChangeAppearance),
                         menuSeparator()},
                        CanvasContextMenuBackdrop::glass};
    auto& e = m.entries;
    if (isPortal) {
        if (canOpenSubcanvas) {
            e.push_back(menuRow(QStringLiteral("Open Subcanvas"), QStringLiteral("arrow.up.forward.square"),
                                false, onOpenSubcanvas));
            if (onOpenSubcanvasInNewTab)
                e.push_back(menuRow(QStringLiteral("Open in New Tab"),
                                    QStringLiteral("plus.square.on.square"), false, onOpenSubcanvasInNewTab));
        } else {
            e.push_back(menuRow(QStringLiteral("Subcanvas Missing"),
                                QStringLiteral("exclamationmark.triangle"), true, {}));
        }
        e.push_back(menuSeparator());
        e.push_back(menuRow(QStringLiteral("Change Subcanvas"), QStringLiteral("square.on.square"), false,
                            onAttachSubcanvas));
        e.push_back(menuSeparator());
    } else {
        e.push_back(menuRow(QStringLiteral("Convert to Subcanvas"), QStringLiteral("arrow.up.forward.square"),
                            false, onAttachSubcanvas));
        e.push_back(menuSeparator());
        e.push_back(
            isResizeLocked
                ? menuRow(QStringLiteral("Unlock Ratio"), QStringLiteral("lock.open"), false, onToggleLock)
                : menuRow(QStringLiteral("Lock Ratio"), QStringLiteral("lock"), false, onToggleLock));
        e.push_back(menuSeparator());
        e.push_back(menuRow(QStringLiteral("Duplicate"), QStringLiteral("doc.on.doc"), false, onDuplicate));
        e.push_back(menuSeparator());
    }
    e.push_back(menuRow(isPortal ? QStringLiteral("Delete Portal") : QStringLiteral("Remove Node"),
                        QStringLiteral("minus.circle.fill"), true, onDelete));
    return m;
}

} // namespace vorn
