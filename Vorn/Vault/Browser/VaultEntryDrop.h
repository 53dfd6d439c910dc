#pragma once

// Entries dropped on a folder of the browser. Only a drag of this
// application carries entries to move: it must come from a source in this
// process (a drag from another program has none) and carry our private
// entries type. Anything else, the public JSON type alone included, gives
// nothing, so another program cannot name files for the browser to move.
// The model still checks that each entry lies inside the open Vault before
// it moves it. GUI thread only.

#include "Vorn/Vault/Services/Manager/VaultItemTransferable.h"

#include <vector>

class QMimeData;
class QObject;

namespace vorn {

// Whether a drag may carry entries to move here: from this process, with our type.
bool carriesOwnVaultEntries(const QMimeData& mime, const QObject* source);

// The entries of such a drag, in their order; entries that do not decode are
// skipped. Nothing for any other drag.
std::vector<VaultEntryTransferable> droppedVaultEntries(const QMimeData& mime, const QObject* source);

} // namespace vorn
