#pragma once

// What the workspace index knew of a note file that an undone note creation
// took out of the Vault, so that a redo can put it back as the same
// document.
//
// An undoable note creation makes one DiscardedNoteHolder (shared between its
// undo and redo actions): undo stores the result of
// VaultManager::discardNoteFile in `identity`, redo passes it to
// VaultManager::restoreNoteFile. The holder is the only place the identity
// lives in between. GUI thread only.

#include <QString>
#include <QUuid>
#include <iosfwd>
#include <optional>

namespace vorn {

struct DiscardedNote {
    QUuid uuid;          // the identity indexed at the note's path
    QString contentHash; // that entry's content fingerprint

    friend bool operator==(const DiscardedNote&, const DiscardedNote&) = default;
};

std::ostream& operator<<(std::ostream& os, const DiscardedNote& note);

struct DiscardedNoteHolder {
    std::optional<DiscardedNote> identity;
};

} // namespace vorn
