#include "Vorn/Canvas/Layers/SubcanvasTargetCache.h"

#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "VornCore/Vault/SubcanvasReference.h"

#include <QFileInfo>

namespace vorn {

SubcanvasTargetCache::SubcanvasTargetCache(RootsProvider roots, QObject* parent)
    : QObject(parent), roots_(std::move(roots)),
      probe_([](const QString& path) { return QFileInfo::exists(path); }) {}

std::unique_ptr<SubcanvasTargetCache> SubcanvasTargetCache::forVaultManager(VaultManager& vaultManager) {
    auto cache = std::make_unique<SubcanvasTargetCache>([&vaultManager] {
        Roots roots{vaultManager.vaultPath(), std::nullopt};
        if (const VaultSidecar* sidecar = vaultManager.sidecar())
            roots.canvasesRoot = sidecar->canvasStorageDirectory();
        return roots;
    });
    SubcanvasTargetCache* raw = cache.get();
    QObject::connect(&vaultManager, &VaultManager::vaultPathChanged, raw, &SubcanvasTargetCache::invalidate);
    QObject::connect(&vaultManager, &VaultManager::objectWillChange, raw, &SubcanvasTargetCache::invalidate);
    QObject::connect(&vaultManager, &VaultManager::isValidChanged, raw, &SubcanvasTargetCache::invalidate);
    return cache;
}

void SubcanvasTargetCache::setFileProbe(FileProbe probe) {
    probe_ = std::move(probe);
    missingByReference_.clear();
}

bool SubcanvasTargetCache::isTargetMissing(const std::optional<QString>& subcanvasRef) {
    if (!subcanvasRef || subcanvasRef->isEmpty())
        return false;
    if (const auto known = missingByReference_.constFind(*subcanvasRef);
        known != missingByReference_.constEnd())
        return *known;
    const Roots roots = roots_ ? roots_() : Roots{};
    // Without an open Vault nothing is remembered: opening one must ask again.
    if (!roots.vaultRoot)
        return false;
    const std::optional<QUrl> url =
        SubcanvasReference::resolve(*subcanvasRef, *roots.vaultRoot, roots.canvasesRoot);
    const bool missing = !url || !probe_(url->toLocalFile());
    missingByReference_.insert(*subcanvasRef, missing);
    return missing;
}

void SubcanvasTargetCache::invalidate() {
    missingByReference_.clear();
    emit invalidated();
}

} // namespace vorn
