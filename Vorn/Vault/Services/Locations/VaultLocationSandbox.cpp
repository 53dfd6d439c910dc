#include "Vorn/Vault/Services/Locations/VaultLocationSandbox.h"

#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/detail/LocalFiles.h"

#include "Vorn/Platform/AppSupportRoot.h"
#include "VornCore/Base/UUIDText.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/Vault/LocalPathName.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <nlohmann/json.hpp>
#include <ostream>

namespace vorn {

namespace {

QUrl defaultDocuments() {
    if (std::optional<QUrl> testDocuments = AppSupportRoot::testDirectory(QStringLiteral("Documents")))
        return *testDocuments;
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QUrl defaultIndexDirectory() {
    const QString support = AppSupportRoot::applicationSupport().toLocalFile();
    return QUrl::fromLocalFile(QDir(support).filePath(QStringLiteral("VornWorkspaceIndex")) +
                               QLatin1Char('/'));
}

std::expected<QString, JSONError> requiredString(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::unexpected(JSONError::keyNotFound(key));
    if (it->is_null())
        return std::unexpected(JSONError::valueNotFound("String").atKey(key));
    if (!it->is_string())
        return std::unexpected(JSONError::typeMismatch("String", it->type_name()).atKey(key));
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

SandboxVault SandboxVault::defaultVault() {
    return SandboxVault{QStringLiteral("My Vault"), QStringLiteral("My Vault"), std::nullopt};
}

std::ostream& operator<<(std::ostream& os, const SandboxVault& vault) {
    os << "SandboxVault{" << vault.relativePath.toStdString() << ", \"" << vault.name.toStdString() << '"';
    if (vault.vaultID)
        os << ", " << UUIDText::upperCase(*vault.vaultID).toStdString();
    return os << '}';
}

std::expected<QByteArray, JSONError> encodeSandboxVaults(const std::vector<SandboxVault>& vaults) {
    nlohmann::json array = nlohmann::json::array();
    for (const SandboxVault& vault : vaults) {
        nlohmann::json object{{"relativePath", vault.relativePath.toStdString()},
                              {"name", vault.name.toStdString()}};
        if (vault.vaultID)
            object["vaultID"] = UUIDText::upperCase(*vault.vaultID).toStdString();
        array.push_back(std::move(object));
    }
    auto text = JSONWriter::write(array);
    if (!text)
        return std::unexpected(text.error());
    return QByteArray::fromStdString(*text);
}

std::expected<std::vector<SandboxVault>, JSONError> decodeSandboxVaults(const QByteArray& json) {
    const nlohmann::json root = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (root.is_discarded())
        return std::unexpected(JSONError::dataCorrupted("The given data was not valid JSON."));
    if (!root.is_array())
        return std::unexpected(JSONError::typeMismatch("Array", root.type_name()));
    std::vector<SandboxVault> vaults;
    for (std::size_t i = 0; i < root.size(); ++i) {
        const nlohmann::json& object = root[i];
        if (!object.is_object())
            return std::unexpected(JSONError::typeMismatch("Dictionary", object.type_name()).atIndex(i));
        auto relativePath = requiredString(object, "relativePath");
        if (!relativePath)
            return std::unexpected(relativePath.error().atIndex(i));
        auto name = requiredString(object, "name");
        if (!name)
            return std::unexpected(name.error().atIndex(i));
        SandboxVault vault{*relativePath, *name, std::nullopt};
        if (const auto id = object.find("vaultID"); id != object.end() && !id->is_null()) {
            auto text = requiredString(object, "vaultID");
            if (!text)
                return std::unexpected(text.error().atIndex(i));
            // The nil UUID names no Vault: it is refused like any unreadable text.
            const std::optional<QUuid> uuid = UUIDText::parse(*text);
            if (!uuid || uuid->isNull())
                return std::unexpected(
                    JSONError::dataCorrupted("Attempted to decode UUID from invalid UUID string.")
                        .atKey("vaultID")
                        .atIndex(i));
            vault.vaultID = *uuid;
        }
        vaults.push_back(std::move(vault));
    }
    return vaults;
}

SandboxVaultStore::SandboxVaultStore(std::optional<QUrl> documents, QSettings& defaults,
                                     std::optional<QUrl> indexDirectory, QObject* parent)
    : QObject(parent), documents_(documents ? *documents : defaultDocuments()), defaults_(defaults),
      indexDirectory_(indexDirectory ? *indexDirectory : defaultIndexDirectory()) {}

SandboxVaultStore& SandboxVaultStore::shared() {
    static SandboxVaultStore* store =
        new SandboxVaultStore(std::nullopt, AppSupportRoot::defaults(), std::nullopt);
    return *store;
}

void SandboxVaultStore::setVaults(std::vector<SandboxVault> vaults) {
    vaults_ = std::move(vaults);
    emit vaultsChanged(vaults_);
}

std::expected<void, VaultError> SandboxVaultStore::saveRecords() {
    auto encoded = encodeSandboxVaults(vaults_);
    if (!encoded)
        return std::unexpected(
            VaultError::operationFailed(QString::fromStdString(encoded.error().message())));
    defaults_.setValue(QString::fromUtf8(recordsKey), *encoded);
    return {};
}

std::expected<SandboxVault, VaultError> SandboxVaultStore::createVault(const QString& name,
                                                                       const std::optional<QUuid>& vaultID) {
    QString base = name.trimmed();
    if (auto valid = LocalPathName::validate(base); !valid) {
        if (!vaultID)
            return std::unexpected(valid.error());
        base = UUIDText::upperCase(*vaultID);
    }
    const QDir documents(documents_.toLocalFile());
    auto isTaken = [&](const QString& candidate) {
        if (QFileInfo::exists(documents.filePath(candidate)))
            return true;
        return std::any_of(vaults_.begin(), vaults_.end(),
                           [&](const SandboxVault& v) { return v.relativePath == candidate; });
    };
    QString candidate = base;
    for (int suffix = 2; isTaken(candidate); ++suffix)
        candidate = base + QLatin1Char(' ') + QString::number(suffix);
    if (auto valid = LocalPathName::validate(candidate); !valid)
        return std::unexpected(valid.error());

    SandboxVault vault{candidate, candidate, vaultID};
    if (!QDir().mkpath(documents.filePath(candidate)))
        return std::unexpected(VaultError::operationFailed(
            QStringLiteral("You don’t have permission to save the file “%1” in the folder “%2”.")
                .arg(candidate, documents.dirName())));
    std::vector<SandboxVault> vaults = vaults_;
    vaults.push_back(vault);
    setVaults(std::move(vaults));
    if (auto saved = saveRecords(); !saved)
        return std::unexpected(saved.error());
    return vault;
}

std::expected<void, VaultError> SandboxVaultStore::removeVault(const SandboxVault& vault) {
    std::vector<SandboxVault> vaults = vaults_;
    std::erase_if(vaults, [&](const SandboxVault& v) { return v.relativePath == vault.relativePath; });
    setVaults(std::move(vaults));
    (void)saveRecords();

    // Only a folder directly inside `documents` is ever removed.
    const QUrl folder = QUrl::fromLocalFile(QDir(documents_.toLocalFile()).filePath(vault.relativePath));
    const std::optional<QString> relative = PathUtils::makeVaultRelativePath(folder, documents_);
    if (!LocalPathName::validate(vault.relativePath) || !relative || relative->contains(QLatin1Char('/')))
        return std::unexpected(VaultError::invalidPath(vault.relativePath));
    const QString path = folder.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::unexpected(VaultError::fileNotFound(vault.relativePath));
    if (auto removed = detail::removeLocalItem(path); !removed) {
        VaultLog::error(QStringLiteral("Failed to remove a sandbox Vault"), removed.error().description());
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("“%1” couldn’t be removed.").arg(vault.relativePath)));
    }
    return {};
}

void SandboxVaultStore::setActiveVault(const SandboxVault& vault) {
    if (std::find(vaults_.begin(), vaults_.end(), vault) == vaults_.end())
        return;
    activeVault_ = vault;
    defaults_.setValue(QString::fromUtf8(activeKey), vault.relativePath);
    emit activeVaultChanged(activeVault_);
}

void SandboxVaultStore::resetForMacVaultSetup() {
    setVaults({});
    activeVault_ = SandboxVault::defaultVault();
    emit activeVaultChanged(activeVault_);
    defaults_.setValue(QString::fromUtf8(setupPendingKey), true);
}

QUrl SandboxVaultStore::root(const SandboxVault& vault) const {
    return QUrl::fromLocalFile(QDir(documents_.toLocalFile()).filePath(vault.relativePath));
}

} // namespace vorn
