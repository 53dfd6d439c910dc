#pragma once

// The picked Vault folder: a folder anywhere on the machine that the user
// chose in the folder panel, remembered across launches as a bookmark
// (Vorn/Platform/Bookmark.h) in the user defaults.
//
// Keys (in the store's defaults):
//   "vorn.pickedVaultFolderBookmark"          bytes: the folder's bookmark
//   the bookmark key + ".vaultID"             text: the folder's Vault identifier, upper-case UUID
//   "vorn.pickedVaultSyncOptOut." + path      bool: cloud sync is refused for that folder
//
// States: none (no bookmark), remembered (bookmark stored, `folder` not yet
// set), current (`folder` set; its scope held when `scopeIsOpen`), lost
// (`lostRememberedFolder` after a failed `restore`).
//
// GUI thread only; no locks. The defaults must outlive the store.

#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>

namespace vorn {

struct PickedVaultFolderError {
    enum class Kind { accessDenied, bookmarkFailed };

    Kind kind = Kind::accessDenied;
    QString payload; // the folder's name, or the bookmark failure's description

    QString errorDescription() const;

    friend bool operator==(const PickedVaultFolderError&, const PickedVaultFolderError&) = default;
};

std::ostream& operator<<(std::ostream& os, const PickedVaultFolderError& e);

class PickedVaultFolderStore : public QObject {
    Q_OBJECT

public:
    using MakeBookmark = std::function<std::expected<QByteArray, QString>(const QUrl& folder)>;

    static constexpr const char* defaultBookmarkKey = "vorn.pickedVaultFolderBookmark";
    static constexpr const char* syncOptOutPrefix = "vorn.pickedVaultSyncOptOut.";

    // `makeBookmark` absent: the platform bookmark.
    explicit PickedVaultFolderStore(QSettings& defaults, MakeBookmark makeBookmark = {},
                                    QString bookmarkKey = QString::fromUtf8(defaultBookmarkKey),
                                    QObject* parent = nullptr);

    const std::optional<QUrl>& folder() const { return folder_; }
    bool scopeIsOpen() const { return scopeIsOpen_; }
    bool lostRememberedFolder() const { return lostRememberedFolder_; }
    const QString& bookmarkKey() const { return bookmarkKey_; }
    QSettings& defaults() const { return defaults_; }
    // The identifier stored under the bookmark key + ".vaultID", when it reads as a UUID.
    std::optional<QUuid> rememberedVaultID() const;

    // Makes the folder current with its scope held; nothing is stored on failure.
    [[nodiscard]] std::expected<void, PickedVaultFolderError> remember(const QUrl& url);
    void rememberVaultID(const std::optional<QUuid>& vaultID);
    // The current folder, restored from the remembered bookmark when there is none yet.
    std::optional<QUrl> restore();
    // Drops the current folder and the bookmark; the identifier key and
    // `lostRememberedFolder` stay as they are.
    void forget();

    static bool syncAllowed(const QUrl& folder, QSettings& defaults);

signals:
    void folderChanged(const std::optional<QUrl>& folder);

private:
    void setFolder(std::optional<QUrl> folder);

    QSettings& defaults_;
    MakeBookmark makeBookmark_;
    QString bookmarkKey_;
    std::optional<QUrl> folder_;
    bool scopeIsOpen_ = false;
    bool lostRememberedFolder_ = false;
};

} // namespace vorn
