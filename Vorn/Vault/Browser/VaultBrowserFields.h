#pragma once

// Small pieces the sidebar's list, rows and menus share.

#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <functional>

namespace vorn {

// A one-line field where a plain Escape cancels (creation and rename rows);
// Return commits through QLineEdit's own signal.
class EscapeCancellingField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && onEscape) {
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// The word a menu or the creation row uses for a kind of entry.
inline QString fileTypeWord(FileType type) {
    switch (type) {
    case FileType::canvas:
        return QStringLiteral("Canvas");
    case FileType::note:
        return QStringLiteral("Note");
    case FileType::asset:
        return QStringLiteral("Asset");
    case FileType::folder:
        return QStringLiteral("Folder");
    case FileType::other:
        break;
    }
    return QStringLiteral("Other");
}

} // namespace vorn
