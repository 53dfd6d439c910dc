#include "Vorn/Platform/SupportBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <cstring>
#include <map>
#include <memory>

namespace vorn::SupportBundle {

namespace {

std::optional<QString>& folderOverride() {
    static std::optional<QString> folder;
    return folder;
}

// Loaded plug-ins by absolute file path; never unloaded, because classes
// handed out keep pointing into them.
std::map<QString, std::unique_ptr<QLibrary>>& loadedLibraries() {
    static std::map<QString, std::unique_ptr<QLibrary>> libraries;
    return libraries;
}

QLibrary* loadPlugIn() {
    const std::optional<QString> folder = plugInsFolder();
    if (!folder)
        return nullptr;
    const QString path = QDir(*folder).absoluteFilePath(QString::fromUtf8(fileName));
    if (const auto loaded = loadedLibraries().find(path); loaded != loadedLibraries().end())
        return loaded->second.get();
    if (!QFileInfo(path).isFile())
        return nullptr;
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load())
        return nullptr;
    QLibrary* raw = library.get();
    loadedLibraries().emplace(path, std::move(library)); // destroyed at exit without unloading
    return raw;
}

const VornSupportClass* conforming(const VornSupportClass* cls, const char* interfaceName) {
    if (!cls || cls->abiVersion != VORN_SUPPORT_ABI_VERSION || !cls->interfaceName || !cls->create ||
        !cls->destroy)
        return nullptr;
    return std::strcmp(cls->interfaceName, interfaceName) == 0 ? cls : nullptr;
}

} // namespace

std::optional<QString> plugInsFolder() {
    QString folder;
    if (folderOverride())
        folder = *folderOverride();
    else if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

void setPlugInsFolder(std::optional<QString> folder) {
    folderOverride() = std::move(folder);
}

const VornSupportClass* findClass(const char* className, const char* interfaceName) {
    QLibrary* library = loadPlugIn();
    if (!library)
        return nullptr;
    auto lookup =
        reinterpret_cast<VornSupportLookupClassFunction>(library->resolve("VornSupportLookupClass"));
    if (!lookup)
        return nullptr;
    return conforming(lookup(className), interfaceName);
}

const VornSupportClass* principalClass(const char* interfaceName) {
    QLibrary* library = loadPlugIn();
    if (!library)
        return nullptr;
    auto name = reinterpret_cast<VornSupportPrincipalClassNameFunction>(
        library->resolve("VornSupportPrincipalClassName"));
    if (!name || !name())
        return nullptr;
    return findClass(name(), interfaceName);
}

} // namespace vorn::SupportBundle
