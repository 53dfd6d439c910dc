#include "Vorn/Vault/Services/Locations/VaultLocationPickedFolder.h"
#include "VornCore/Base/UUIDText.h"

#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Platform/Bookmark.h"
#include "VornCore/Vault/PathUtils.h"

#include <QFileInfo>
#include <ostream>

namespace vorn {

namespace {

bool isReadable(const QUrl& url) {
    const QFileInfo info(url.toLocalFile());
    return info.exists() && info.isReadable();
}

PickedVaultFolderStore::MakeBookmark platformBookmark() {
    return [](const QUrl& folder) -> std::expected<QByteArray, QString> {
        auto bookmark = Bookmark::make(folder);
        if (!bookmark)
            return std::unexpected(bookmark.error().localizedDescription);
        return *bookmark;
    };
}

} // namespace

QString PickedVaultFolderError::errorDescription() const {
    switch (kind) {
    case Kind::accessDenied:
        return QStringLiteral("Vorn cannot read '") + payload +
               QStringLiteral("'. Pick the folder again to grant access.");
    case Kind::bookmarkFailed:
        return QStringLiteral("Could not remember this folder: ") + payload;
    }
    return payload;
}

std::ostream& operator<<(std::ostream& os, const PickedVaultFolderError& e) {
    return os << e.errorDescription().toStdString();
}

PickedVaultFolderStore::PickedVaultFolderStore(QSettings& defaults, MakeBookmark makeBookmark,
                                               QString bookmarkKey, QObject* parent)
    : QObject(parent), defaults_(defaults),
      makeBookmark_(makeBookmark ? std::move(makeBookmark) : platformBookmark()),
      bookmarkKey_(std::move(bookmarkKey)) {}

PickedVaultFolderStore& PickedVaultFolderStore::shared() {
    static PickedVaultFolderStore* store = new PickedVaultFolderStore(AppSupportRoot::defaults());
    return *store;
}

void PickedVaultFolderStore::setFolder(std::optional<QUrl> folder) {
    if (folder_ == folder)
        return;
    folder_ = std::move(folder);
    emit folderChanged(folder_);
}

std::expected<void, PickedVaultFolderError> PickedVaultFolderStore::remember(const QUrl& url) {
    if (folder_ && PathUtils::standardizedPath(*folder_) == PathUtils::standardizedPath(url)) {
        if (auto bookmark = makeBookmark_(*folder_))
            defaults_.setValue(bookmarkKey_, *bookmark);
        return {};
    }
    const bool opened = Bookmark::startAccessing(url);
    if (!isReadable(url)) {
        if (opened)
            Bookmark::stopAccessing(url);
        return std::unexpected(PickedVaultFolderError{PickedVaultFolderError::Kind::accessDenied,
                                                      QFileInfo(url.toLocalFile()).fileName()});
    }
    auto bookmark = makeBookmark_(url);
    if (!bookmark) {
        if (opened)
            Bookmark::stopAccessing(url);
        return std::unexpected(
            PickedVaultFolderError{PickedVaultFolderError::Kind::bookmarkFailed, bookmark.error()});
    }
    defaults_.setValue(bookmarkKey_, *bookmark);
    if (scopeIsOpen_ && folder_)
        Bookmark::stopAccessing(*folder_);
    scopeIsOpen_ = false;
    setFolder(url);
    scopeIsOpen_ = opened;
    return {};
}

void PickedVaultFolderStore::rememberVaultID(const std::optional<QUuid>& vaultID) {
    const QString key = bookmarkKey_ + QStringLiteral(".vaultID");
    if (vaultID)
        defaults_.setValue(key, UUIDText::upperCase(*vaultID));
    else
        defaults_.remove(key);
}

std::optional<QUuid> PickedVaultFolderStore::rememberedVaultID() const {
    const QVariant stored = defaults_.value(bookmarkKey_ + QStringLiteral(".vaultID"));
    if (!stored.isValid())
        return std::nullopt;
    return UUIDText::parse(stored.toString());
}

std::optional<QUrl> PickedVaultFolderStore::restore() {
    if (folder_)
        return folder_;
    const QVariant stored = defaults_.value(bookmarkKey_);
    if (!stored.isValid())
        return std::nullopt;
    lostRememberedFolder_ = true;
    const auto resolved = Bookmark::resolve(stored.toByteArray());
    if (!resolved)
        return std::nullopt;
    const bool opened = Bookmark::startAccessing(resolved->url);
    if (!isReadable(resolved->url)) {
        if (opened)
            Bookmark::stopAccessing(resolved->url);
        return std::nullopt;
    }
    if (resolved->isStale)
        if (auto fresh = makeBookmark_(resolved->url))
            defaults_.setValue(bookmarkKey_, *fresh);
    lostRememberedFolder_ = false;
    setFolder(resolved->url);
    scopeIsOpen_ = opened;
    return folder_;
}

void PickedVaultFolderStore::forget() {
    if (scopeIsOpen_ && folder_)
        Bookmark::stopAccessing(*folder_);
    scopeIsOpen_ = false;
    defaults_.remove(bookmarkKey_);
    setFolder(std::nullopt);
}

bool PickedVaultFolderStore::syncAllowed(const QUrl& folder, QSettings& defaults) {
    const QString key = QString::fromUtf8(syncOptOutPrefix) + PathUtils::standardizedPath(folder);
    return !defaults.value(key, false).toBool();
}

} // namespace vorn
