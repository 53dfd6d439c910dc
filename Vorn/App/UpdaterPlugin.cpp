#include "Vorn/App/UpdaterPlugin.h"

#include "VornCore/Base/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <memory>
#include <vector>

namespace vorn {

namespace {

// Loaded plug-ins stay loaded for the life of the process: an instance
// handed out points into its library.
std::vector<std::unique_ptr<QLibrary>>& loadedUpdaterLibraries() {
    static std::vector<std::unique_ptr<QLibrary>> libraries;
    return libraries;
}

} // namespace

std::expected<const VornUpdaterPluginClass*, QString>
loadUpdaterPlugin(const std::optional<QString>& folder) {
    if (!folder || !QFileInfo(*folder).isDir())
        return std::unexpected(QString::fromLatin1(UpdaterPluginReason::noPlugInsFolder));
    const QString path = QDir(*folder).absoluteFilePath(QString::fromLatin1(updaterPluginFileName));
    if (!QFileInfo(path).isFile() || !QLibrary::isLibrary(path))
        return std::unexpected(QString::fromLatin1(UpdaterPluginReason::bundleMissing));
    auto owned = std::make_unique<QLibrary>(path);
    if (!owned->load())
        return std::unexpected(owned->errorString());
    QLibrary* library = owned.get();
    loadedUpdaterLibraries().push_back(std::move(owned));
    const auto principal =
        reinterpret_cast<VornUpdaterPrincipalClassFunction>(library->resolve("VornUpdaterPrincipalClass"));
    const VornUpdaterPluginClass* cls = principal ? principal() : nullptr;
    if (!cls || cls->abiVersion != VORN_UPDATER_ABI_VERSION || !cls->create || !cls->destroy)
        return std::unexpected(QString::fromLatin1(UpdaterPluginReason::principalClassInvalid));
    return cls;
}

UpdaterPlugin::UpdaterPlugin()
    : UpdaterPlugin(
          [] {
              return loadUpdaterPlugin(QCoreApplication::instance()
                                           ? std::optional(QCoreApplication::applicationDirPath())
                                           : std::nullopt);
          },
          [](const QString& line) { Log::print(line); }) {}

UpdaterPlugin::UpdaterPlugin(Loader loader, Printer printer)
    : loader_(std::move(loader)), printer_(std::move(printer)) {}

UpdaterPlugin::~UpdaterPlugin() {
    if (instance_ && class_)
        class_->destroy(instance_);
}

void UpdaterPlugin::fail(const QString& reason) const {
    printer_(QStringLiteral("Updater unavailable: ") + reason);
}

void UpdaterPlugin::startUpdaterPlugin() {
    if (instance_)
        return;
    const auto loaded = loader_();
    if (!loaded) {
        fail(loaded.error());
        return;
    }
    const VornUpdaterPluginClass* cls = *loaded;
    void* instance = cls->create();
    if (!instance) {
        fail(QString::fromLatin1(UpdaterPluginReason::principalClassInvalid));
        return;
    }
    if (!cls->startUpdater) {
        fail(QString::fromLatin1(UpdaterPluginReason::noStartUpdater));
        cls->destroy(instance);
        return;
    }
    cls->startUpdater(instance);
    class_ = cls;
    instance_ = instance;
}

void UpdaterPlugin::checkForUpdates() {
    if (!instance_)
        startUpdaterPlugin();
    if (instance_ && class_->checkForUpdates) {
        class_->checkForUpdates(instance_);
        return;
    }
    fail(QString::fromLatin1(UpdaterPluginReason::noCheckForUpdates));
}

} // namespace vorn
