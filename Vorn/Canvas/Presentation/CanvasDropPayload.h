#pragma once

// What was dropped on the canvas: entries of the Vault browser, in the order
// they were dragged, or one passage of a note that is to become an excerpt.
//
// A drag reaches the canvas as a list of items, copied out of the drag's
// MIME data when it is dropped (the MIME data goes with the drag):
//
//   "com.vorn.note-excerpt-selection"   one item, a NoteExcerptTransferable
//   vaultEntriesMimeType                our own Vault browser's drag: a JSON
//                                       array of entry objects, one item each
//                                       under the public JSON type
//
// Entries travel under the public JSON type ("application/json", one entry)
// as well, for other readers, but the canvas takes them as Vault entries only
// from a drag of this process that carries the private list: JSON from
// another program never names files for the canvas. Every entry's path must
// lie inside one of the given roots (the Vault and its canvas storage, by the
// one containment check of PathUtils); entries that do not load are skipped.

#include "Vorn/Vault/Services/Manager/VaultItemTransferable.h"
#include "VornCore/Markdown/NoteExcerptSelection.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <variant>
#include <vector>

class QMimeData;

namespace vorn {

// One dragged item: its data by type identifier.
struct CanvasDropItem {
    std::vector<std::pair<QString, QByteArray>> representations;

    bool conformsTo(const QString& type) const;
    std::optional<QByteArray> data(const QString& type) const;
};

struct CanvasDropPayload {
    using VaultEntries = std::vector<VaultEntryTransferable>;

    // The public JSON type, and the private list our Vault browser adds.
    static constexpr const char* publicJSONType = "application/json";
    static constexpr const char* vaultEntriesMimeType = "application/x-vorn-vault-entries";

    std::variant<VaultEntries, NoteExcerptSelection> value;

    static CanvasDropPayload vaultEntries(VaultEntries entries) { return {std::move(entries)}; }
    static CanvasDropPayload excerpt(NoteExcerptSelection selection) { return {std::move(selection)}; }

    const VaultEntries* asVaultEntries() const { return std::get_if<VaultEntries>(&value); }
    const NoteExcerptSelection* asExcerpt() const { return std::get_if<NoteExcerptSelection>(&value); }

    // The accepted type identifiers, in order of preference.
    static std::vector<QString> acceptedTypes();
    // Whether the MIME data carries one of the accepted types.
    static bool hasAcceptedType(const QMimeData& mime);

    // The items of a drag, as described above. `fromOwnProcess` says that
    // the drag started in this process.
    static std::vector<CanvasDropItem> items(const QMimeData& mime, bool fromOwnProcess);
    // Writes entries the way our Vault browser drags them.
    static void writeVaultEntries(QMimeData& mime, const VaultEntries& entries);

    // The first excerpt item decides alone (nothing when it does not
    // decode); else every loadable entry inside `roots`; nothing when none.
    static QCoro::Task<std::optional<CanvasDropPayload>> load(std::vector<CanvasDropItem> items,
                                                              std::vector<QUrl> roots);
    static std::optional<QByteArray> loadData(const CanvasDropItem& item, const QString& type);
    static std::optional<VaultEntryTransferable> loadVaultEntry(const CanvasDropItem& item,
                                                                const std::vector<QUrl>& roots);

    friend bool operator==(const CanvasDropPayload&, const CanvasDropPayload&) = default;
};

} // namespace vorn
