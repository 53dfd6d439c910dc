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
    auto projection = JSONCodingService::shared().decodeWithFallback<CanvasTitleProjection>(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!projection || !projection->title)
        return {date, std::nullopt};
    const QString trimmed = projection->title->trimmed();
    if (trimmed.isEmpty())
        return {date, std::nullopt};
    return {date, trimmed};
}

std::optional<QString> VaultManager::canvasTitle(const QUrl& canvasURL) {
    const QString key = PathUtils::standardizedPath(canvasURL);
    const auto current = modificationDate(key);
    if (current) {
        const auto cached = canvasTitleCache_.constFind(key);
        if (cached != canvasTitleCache_.constEnd() && cached->mtime == current)
            return cached->title;
    }
    auto [readDate, title] = readCanvasTitle(canvasURL);
    if (const auto date = current ? current : readDate)
        canvasTitleCache_.insert(key, CachedCanvasTitle{date, title});
    return title;
}

QCoro::Task<QHash<QUrl, std::optional<QString>>> VaultManager::canvasTitles(std::vector<QUrl> canvasURLs) {
    QHash<QUrl, std::optional<QString>> result;
    if (canvasURLs.empty())
        co_return result;
    const auto snapshot = canvasTitleCache_;
    auto future = QtConcurrent::run([canvasURLs, snapshot] {
        std::vector<TitleRead> reads;
        reads.reserve(canvasURLs.size());
        for (const auto& url : canvasURLs) {
            TitleRead read{url, PathUtils::standardizedPath(url), {}, {}};
            const auto current = modificationDate(read.key);
            const auto cached = snapshot.constFind(read.key);
            if (current && cached != snapshot.constEnd() && cached->mtime == current) {
                read.date = current;
                read.title = cached->title;
            } else {
                auto [date, title] = readCanvasTitle(url);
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
    if (!detail::liesStrictlyInside(canvasURL, detail::allowedRoots(*this)))
        co_return std::unexpected(VaultError::invalidLocation(
            QStringLiteral("Canvas file lies outside the Vault: ") + detail::localPath(canvasURL)));
    const QString path = detail::localPath(canvasURL);
    if (!detail::itemExists(canvasURL))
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
    co_return VaultIgnoreRules::files(*vaultPath_, {QStringLiteral("md")}, {*keyFolder});
}

} // namespace vorn
