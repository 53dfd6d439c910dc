#include "Vorn/Inspectors/SubcanvasPickerState.h"

#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "VornCore/Vault/CanvasFileName.h"
#include "VornCore/Vault/FileReferenceManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace vorn {

SubcanvasPickerState::SubcanvasPickerState(std::optional<QUrl> vaultRoot, std::optional<QUrl> canvasesFolder,
                                           std::function<void(const QUrl&)> onSelectExisting,
                                           std::function<QCoro::Task<bool>(QString)> onCreateNew,
                                           std::function<void()> close, QObject* parent)
    : QObject(parent), vaultRoot_(std::move(vaultRoot)), canvasesFolder_(std::move(canvasesFolder)),
      onSelectExisting_(std::move(onSelectExisting)), onCreateNew_(std::move(onCreateNew)),
      close_(std::move(close)) {}

std::vector<QUrl> SubcanvasPickerState::pickableCanvasFiles(const QUrl& folder) {
    std::vector<QString> paths;
    const QString root = QDir::cleanPath(folder.toLocalFile());
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {};
    // Without QDir::Hidden the iterator neither lists hidden entries nor
    // descends into hidden folders; links to folders are not followed.
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Regular files only: a folder named "x.json" is no canvas.
        if (!info.isFile())
            continue;
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("json") || suffix == QLatin1String("vorncanvas"))
            paths.push_back(info.filePath());
    }
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return compareNamesForBrowsing(a, b) < 0; });
    std::vector<QUrl> out;
    out.reserve(paths.size());
    for (const QString& path : paths)
        out.push_back(QUrl::fromLocalFile(path));
    return out;
}

void SubcanvasPickerState::loadCanvases() {
    isLoading_ = true;
    const int generation = ++listingGeneration_;
    emit changed();
    if (!canvasesFolder_) {
        canvases_.clear();
        isLoading_ = false;
        nameFocused_ = true;
        emit changed();
        return;
    }
    auto* watcher = new QFutureWatcher<std::vector<QUrl>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != listingGeneration_)
            return;
        canvases_ = watcher->result();
        isLoading_ = false;
        nameFocused_ = true;
        emit changed();
    });
    watcher->setFuture(QtConcurrent::run(&SubcanvasPickerState::pickableCanvasFiles, *canvasesFolder_));
}

void SubcanvasPickerState::setNewCanvasName(const QString& name) {
    if (name == newCanvasName_)
        return;
    newCanvasName_ = name;
    emit changed();
}

bool SubcanvasPickerState::canCreate() const {
    return !isCreating_ && !newCanvasName_.trimmed().isEmpty();
}

QString SubcanvasPickerState::displayName(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).completeBaseName();
}

QString SubcanvasPickerState::relativePath(const QUrl& url) const {
    if (!vaultRoot_)
        return QFileInfo(url.toLocalFile()).fileName();
    if (auto relative = FileReferenceManager::makeVaultRelativePath(url, *vaultRoot_, canvasesFolder_))
        return *relative;
    return QFileInfo(url.toLocalFile()).fileName();
}

void SubcanvasPickerState::createNewCanvas() {
    const QString name = newCanvasName_.trimmed();
    if (name.isEmpty() || isCreating_)
        return;
    if (!CanvasFileName::isSingleComponent(name)) {
        errorMessage_ = QString::fromLatin1(creationFailedMessage);
        emit changed();
        return;
    }
    isCreating_ = true;
    errorMessage_.reset();
    emit changed();
    // Not tied to the picker's lifetime: the creation finishes even when the
    // sheet goes away, and only then leaves the picker alone.
    [](QPointer<SubcanvasPickerState> self, std::function<QCoro::Task<bool>(QString)> create,
       QString name) -> QCoro::Task<void> {
        bool created = false;
        if (create)
            created = co_await create(name);
        if (!self)
            co_return;
        self->isCreating_ = false;
        if (created) {
            emit self->changed();
            self->close();
            co_return;
        }
        self->errorMessage_ = QString::fromLatin1(creationFailedMessage);
        emit self->changed();
    }(QPointer(this), onCreateNew_, name);
}

void SubcanvasPickerState::selectExisting(const QUrl& url) {
    if (isCreating_)
        return;
    if (onSelectExisting_)
        onSelectExisting_(url);
    close();
}

void SubcanvasPickerState::close() {
    if (isCreating_)
        return;
    if (close_)
        close_();
}

} // namespace vorn
