#pragma once

// What was dropped on the canvas, as the drop target decoded it: entries of
// the Vault browser, in the order they were dragged, or one text selection
// of a note that is to become an excerpt. A plain value.

#include "Vorn/Vault/VaultItemTransferable.h"
#include "VornCore/Markdown/NoteExcerptSelection.h"

#include <variant>
#include <vector>

namespace vorn {

struct CanvasDropPayload {
    using VaultEntries = std::vector<VaultEntryTransferable>;

    std::variant<VaultEntries, NoteExcerptSelection> value;

    static CanvasDropPayload vaultEntries(VaultEntries entries) { return {std::move(entries)}; }
    static CanvasDropPayload excerpt(NoteExcerptSelection selection) { return {std::move(selection)}; }

    const VaultEntries* asVaultEntries() const { return std::get_if<VaultEntries>(&value); }
    const NoteExcerptSelection* asExcerpt() const { return std::get_if<NoteExcerptSelection>(&value); }
};

} // namespace vorn
