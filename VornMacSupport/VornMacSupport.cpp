// The plug-in's entry points: class lookup by name and the tables through
// which the application reaches each class (see VornSupportInterfaces.h).
// Nothing runs when the plug-in is loaded; the tables are constant data.

#include "Vorn/Platform/VornSupportInterfaces.h"
#include "VornVaultWatcher.h"

#include <QString>
#include <QStringList>
#include <cstring>
#include <vector>

namespace {

using vornsupport::VornVaultWatcher;

void* createWatcher() {
    return new VornVaultWatcher;
}

void destroyWatcher(void* instance) {
    delete static_cast<VornVaultWatcher*>(instance);
}

bool startWatcher(void* instance, const char* rootPath, VornPathsCallback onChange, VornMoveCallback onMove,
                  void* context) {
    if (!instance || !rootPath)
        return false;
    VornVaultWatcher::ChangeCallback change;
    if (onChange)
        change = [onChange, context](const QStringList& paths) {
            std::vector<QByteArray> bytes;
            bytes.reserve(paths.size());
            for (const QString& path : paths)
                bytes.push_back(path.toUtf8());
            std::vector<const char*> texts;
            texts.reserve(bytes.size());
            for (const QByteArray& b : bytes)
                texts.push_back(b.constData());
            onChange(context, texts.data(), texts.size());
        };
    VornVaultWatcher::MoveCallback move;
    if (onMove)
        move = [onMove, context](const QString& from, const QString& to) {
            onMove(context, from.toUtf8().constData(), to.toUtf8().constData());
        };
    return static_cast<VornVaultWatcher*>(instance)->start(QString::fromUtf8(rootPath), std::move(change),
                                                           std::move(move));
}

void stopWatcher(void* instance) {
    if (instance)
        static_cast<VornVaultWatcher*>(instance)->stop();
}

void setWatcherFailureHandler(void* instance, VornWatchFailureCallback onFailure, void* context) {
    if (!instance)
        return;
    VornVaultWatcher::WatchFailureCallback failure;
    if (onFailure)
        failure = [onFailure, context](const QString& folder, const QString& reason) {
            onFailure(context, folder.toUtf8().constData(), reason.toUtf8().constData());
        };
    static_cast<VornVaultWatcher*>(instance)->setWatchFailureCallback(std::move(failure));
}

const VornVaultWatching watcherClass{
    {VORN_SUPPORT_ABI_VERSION, "VornVaultWatching", createWatcher, destroyWatcher},
    startWatcher,
    stopWatcher,
    setWatcherFailureHandler,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const VornSupportClass*
VornSupportLookupClass(const char* className) {
    if (!className)
        return nullptr;
    if (std::strcmp(className, "VornVaultWatcher") == 0)
        return &watcherClass.base;
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) const char* VornSupportPrincipalClassName(void) {
    return "VornMiddleMouseMonitor";
}
