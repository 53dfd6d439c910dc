#include "Vorn/Vault/Browser/VaultSectionLoader.h"

#include "Vorn/Vault/Services/Manager/VaultManager.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace vorn {

VaultSectionLoader::VaultSectionLoader(VaultManager& vaultManager, VaultSection section, QObject* parent)
    : QObject(parent), vaultManager_(vaultManager), section_(section),
      entries_(std::make_shared<const VaultSectionEntries>()) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(reloadDebounceMilliseconds);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        auto task = load();
        (void)task;
    });
}

VaultSectionLoader::~VaultSectionLoader() {
    cancel();
}

std::optional<QUrl> VaultSectionLoader::sectionRoot() const {
    return section_ == VaultSection::files ? vaultManager_.vaultPath()
                                           : vaultManager_.canvasStorageDirectory();
}

void VaultSectionLoader::cancel() {
    if (stop_)
        stop_->request_stop();
    stop_.reset();
}

void VaultSectionLoader::scheduleReload() {
    debounce_.start();
}

QCoro::Task<> VaultSectionLoader::load() {
    const std::optional<QUrl> root = sectionRoot();
    cancel();
    if (!root) {
        entries_ = std::make_shared<const VaultSectionEntries>();
        emit entriesChanged();
        co_return;
    }
    auto stop = std::make_unique<std::stop_source>();
    const std::stop_token token = stop->get_token();
    stop_ = std::move(stop);
    QPointer<VaultSectionLoader> self(this);
    ++running_;
    const FileType kind = section_ == VaultSection::files ? FileType::note : FileType::canvas;
    auto walked = co_await vaultManager_.allVaultFiles(*root, kind, token);
    if (!self)
        co_return;
    --running_;
    if (token.stop_requested())
        co_return;
    if (!walked) {
        if (walked.error().kind == VaultScanError::Kind::cancelled)
            co_return;
        loadError_ = walked.error().errorDescription();
        emit entriesChanged();
        co_return;
    }
    std::vector<VaultEntry> entries = std::move(*walked);
    ++running_;
    if (section_ == VaultSection::canvases) {
        std::vector<QUrl> urls;
        for (const VaultEntry& entry : entries)
            if (entry.file())
                urls.push_back(entry.path());
        const auto titles = co_await vaultManager_.canvasTitles(std::move(urls));
        if (!self)
            co_return;
        for (VaultEntry& entry : entries)
            if (const FileItem* file = entry.file()) {
                FileItem titled = *file;
                titled.canvasTitle = titles.value(file->path, std::nullopt);
                entry = VaultEntry(std::move(titled));
            }
    }
    // Paths, display names and folded names are worked out off the GUI thread.
    // The future is named so no temporary of the co_await expression owns the entries.
    auto walkedEntries = std::make_shared<std::vector<VaultEntry>>(std::move(entries));
    QFuture<std::shared_ptr<const VaultSectionEntries>> preparing = QtConcurrent::run(
        [walkedEntries] { return std::make_shared<const VaultSectionEntries>(std::move(*walkedEntries)); });
    std::shared_ptr<const VaultSectionEntries> prepared = co_await preparing;
    if (!self)
        co_return;
    --running_;
    const std::optional<QUrl> rootNow = sectionRoot();
    if (token.stop_requested() || rootNow != root)
        co_return;
    entries_ = std::move(prepared);
    loadError_.reset();
    emit entriesChanged();
}

} // namespace vorn
