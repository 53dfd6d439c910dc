// Canvas titles (read cheaply, cached by modification date), the title
// rename, new canvas file names and the canvas and note listings.
//
// canvasTitleCache: standardised file path -> (modification date, title),
// valid while the file's modification date is exactly the cached one. An
// absent title is cached too. Entries are dropped by the rename and by the
// canvas writer for the file they write; closing a Vault keeps them.

#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocument.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasStorage.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/Vault/PathUtils.h"
#include "VornCore/Vault/VaultIgnoreRules.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

namespace vorn {

namespace {

std::optional<QDateTime> modificationDate(const QString& standardizedPath) {
    const QFileInfo info(standardizedPath);
    if (!info.exists())
        return std::nullopt;
    const QDateTime date = info.lastModified();
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

struct TitleRead {
    QUrl url;
    QString key;
    std::optional<QDateTime> date;
    std::optional<QString> title;
};

} // namespace

std::pair<std::optional<QDateTime>, std::optional<QString>>
VaultManager::readCanvasTitle(const QUrl& canvasURL) {
    const QString path = PathUtils::standardizedPath(canvasURL);
    const auto date = modificationDate(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {date, std::nullopt};
    const QByteArray bytes = file.readAll();
    auto projection = JSONCodingService().decodeWithFallback<CanvasTitleProjection>(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!projection || !projection->title)
        return {date, std::nullopt};
    const QString trimmed = projection->title->trimmed();
    if (trimmed.isEmpty())
        return {date, std::nullopt};
    return {date, trimmed};
}

void VaultManager::rememberCanvasTitle(const QUrl& canvasURL, const std::optional<QString>& storedTitle) {
    const QString key = PathUtils::standardizedPath(canvasURL);
    const auto date = modificationDate(key);
    if (!date)
        return;
    std::optional<QString> title;
    if (storedTitle && !storedTitle->trimmed().isEmpty())
        title = storedTitle->trimmed();
    canvasTitleCache_.insert(key, CachedCanvasTitle{date, title});
}

std::optional<QString> VaultManager::canvasTitle(const QUrl& canvasURL) {
    // Only a canvas of the open Vault is read, never one behind a link.
    const auto checked = detail::checkedFile(*this, canvasURL);
    if (!checked)
        return std::nullopt;
    const QString key = PathUtils::standardizedPath(canvasURL);
    const auto current = modificationDate(checked->path);
    if (current) {
        const auto cached = canvasTitleCache_.constFind(key);
        if (cached != canvasTitleCache_.constEnd() && cached->mtime == current)
            return cached->title;
    }
    auto [readDate, title] = readCanvasTitle(QUrl::fromLocalFile(checked->path));
    if (const auto date = current ? current : readDate)
        canvasTitleCache_.insert(key, CachedCanvasTitle{date, title});
    return title;
}

QCoro::Task<QHash<QUrl, std::optional<QString>>> VaultManager::canvasTitles(std::vector<QUrl> canvasURLs) {
    QHash<QUrl, std::optional<QString>> result;
    if (canvasURLs.empty())
        co_return result;
    const auto snapshot = canvasTitleCache_;
    // Checked here, read there: a canvas outside the Vault or behind a link has no title.
    std::vector<std::pair<QUrl, std::optional<QString>>> locations;
    locations.reserve(canvasURLs.size());
    for (const auto& url : canvasURLs) {
        const auto checked = detail::checkedFile(*this, url);
        locations.emplace_back(url, checked ? std::optional<QString>(checked->path) : std::nullopt);
    }
    auto future = QtConcurrent::run([locations, snapshot] {
        std::vector<TitleRead> reads;
        reads.reserve(locations.size());
        for (const auto& [url, path] : locations) {
            TitleRead read{url, PathUtils::standardizedPath(url), {}, {}};
            if (!path) {
                reads.push_back(std::move(read));
                continue;
            }
            const auto current = modificationDate(*path);
            const auto cached = snapshot.constFind(read.key);
            if (current && cached != snapshot.constEnd() && cached->mtime == current) {
                read.date = current;
                read.title = cached->title;
            } else {
                auto [date, title] = readCanvasTitle(QUrl::fromLocalFile(*path));
                read.date = date ? date : current;
                read.title = std::move(title);
            }
            reads.push_back(std::move(read));
        }
        return reads;
    });
    QPointer<VaultManager> self(this);
    const std::vector<TitleRead> reads = co_await future;
    for (const auto& read : reads) {
        if (self && read.date)
            canvasTitleCache_.insert(read.key, CachedCanvasTitle{read.date, read.title});
        result.insert(read.url, read.title);
    }
    co_return result;
}

QCoro::Task<std::expected<void, VaultError>> VaultManager::renameCanvasTitle(QString title, QUrl canvasURL) {
    const auto checked = detail::checkedFile(*this, canvasURL);
    if (!checked)
        co_return std::unexpected(detail::refusedLocationError(
            *this, canvasURL,
            VaultError::invalidLocation(QStringLiteral("Canvas file lies outside the Vault: ") +
                                        detail::localPath(canvasURL))));
    canvasURL = checked->url;
    const QString path = checked->path;
    if (!detail::itemExists(QUrl::fromLocalFile(path)))
        co_return std::unexpected(VaultError::fileNotFound(detail::lastPathComponent(canvasURL)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::unexpected(VaultError::operationFailed(file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    auto root = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        co_return std::unexpected(
            VaultError::operationFailed(QStringLiteral("Unable to decode canvas for rename")));
    root["title"] = title.toStdString();
    auto text = JSONWriter::write(root);
    if (!text)
        co_return std::unexpected(
            VaultError::operationFailed(QString::fromStdString(text.error().message())));
    if (auto written = writeFileAtomically(path, QByteArray::fromStdString(*text)); !written)
        co_return std::unexpected(VaultError::operationFailed(written.error().reason));
    canvasTitleCache_.remove(PathUtils::standardizedPath(canvasURL));
    if (auto outline = writeOutline(canvasURL); !outline)
        VaultLog::error(QStringLiteral("Failed to write the renamed canvas's outline"), outline.error());
    announceChange();
    co_return std::expected<void, VaultError>{};
}

std::optional<QUrl> VaultManager::canvasFileURL(const QString& name) const {
    const auto storage = canvasStorageDirectory();
    if (!storage)
        return std::nullopt;
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    return QUrl::fromLocalFile(detail::localPath(*storage) + QLatin1Char('/') + fileName +
                               QStringLiteral(".json"));
}

QCoro::Task<std::expected<std::vector<QUrl>, VaultError>> VaultManager::listCanvasFiles() {
    const auto storage = canvasStorageDirectory();
    if (!storage)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    if (!detail::itemExists(*storage))
        co_return std::vector<QUrl>{};
    co_return listCanvasStorageFiles(*storage);
}

QCoro::Task<std::expected<std::vector<QUrl>, VaultError>> VaultManager::listNoteFiles() {
    QPointer<VaultManager> self(this);
    auto ready = co_await waitUntilReady();
    if (!ready)
        co_return std::unexpected(ready.error());
    if (!self || !vaultPath_)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    const auto keyFolder = canvasesDirectory();
    if (!keyFolder)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    // A note that is a link leading outside the Vault is not one of its notes.
    std::vector<QUrl> notes = VaultIgnoreRules::files(*vaultPath_, {QStringLiteral("md")}, {*keyFolder});
    std::erase_if(notes, [&](const QUrl& note) { return !detail::checkedFile(*this, note, {*vaultPath_}); });
    co_return notes;
}

} // namespace vorn
