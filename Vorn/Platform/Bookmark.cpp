#include "Vorn/Platform/Bookmark.h"

#include "VornCore/Vault/PathUtils.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace vorn::Bookmark {

namespace {

constexpr int formatVersion = 1;

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

std::optional<Identity> identityOf(const QString& path) {
    struct stat info {};
    if (::stat(path.toUtf8().constData(), &info) != 0)
        return std::nullopt;
    return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

Error noSuchItem(const QString& path) {
    return Error{QStringLiteral("The file “%1” couldn’t be opened because there is no such file.")
                     .arg(QUrl::fromLocalFile(path).fileName())};
}

Error notABookmark() {
    return Error{QStringLiteral("The bookmark data is not in a format that can be read.")};
}

} // namespace

std::expected<QByteArray, Error> make(const QUrl& url) {
    if (!url.isLocalFile())
        return std::unexpected(notABookmark());
    const QString path = PathUtils::standardizedPath(url);
    const std::optional<Identity> identity = identityOf(path);
    if (!identity)
        return std::unexpected(noSuchItem(path));
    const nlohmann::json object{{"v", formatVersion},
                                {"path", path.toStdString()},
                                {"dev", identity->device},
                                {"ino", identity->inode}};
    return QByteArray::fromStdString(object.dump());
}

std::expected<Resolved, Error> resolve(const QByteArray& bookmark) {
    const nlohmann::json object = nlohmann::json::parse(bookmark.begin(), bookmark.end(), nullptr, false);
    if (!object.is_object())
        return std::unexpected(notABookmark());
    const auto version = object.find("v");
    const auto path = object.find("path");
    const auto device = object.find("dev");
    const auto inode = object.find("ino");
    if (version == object.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != formatVersion || path == object.end() || !path->is_string() ||
        device == object.end() || !device->is_number_unsigned() || inode == object.end() ||
        !inode->is_number_unsigned())
        return std::unexpected(notABookmark());
    const QString text = QString::fromStdString(path->get<std::string>());
    if (!text.startsWith(QLatin1Char('/')))
        return std::unexpected(notABookmark());
    const std::optional<Identity> now = identityOf(text);
    if (!now)
        return std::unexpected(noSuchItem(text));
    const bool stale =
        now->device != device->get<std::uint64_t>() || now->inode != inode->get<std::uint64_t>();
    return Resolved{QUrl::fromLocalFile(text), stale};
}

bool startAccessing(const QUrl&) {
    return true;
}

void stopAccessing(const QUrl&) {}

} // namespace vorn::Bookmark
