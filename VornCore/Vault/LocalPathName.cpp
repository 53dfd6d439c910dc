#include "VornCore/Vault/LocalPathName.h"

#include <QFileInfo>

namespace vorn::LocalPathName {

namespace {

VaultError locationError() {
    return VaultError::invalidLocation(QStringLiteral("The destination must stay inside the Vault."));
}

bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QStringList components(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool existsOnDisk(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

std::expected<void, VaultError> validate(const QString& name) {
    if (name.trimmed().isEmpty())
        return std::unexpected(VaultError::operationFailed(QStringLiteral("Enter a name.")));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("Choose a name other than “.” or “..”.")));
    for (char32_t c : name.toUcs4()) {
        if (c == U'/' || c == U':' || isControl(c))
            return std::unexpected(VaultError::operationFailed(
                QStringLiteral("Names cannot contain slashes, colons, or control characters.")));
    }
    if (name.toUtf8().size() >= 256)
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("This name is too long for a local file or folder.")));
    return {};
}

std::expected<PathUtils::CheckedLocation, VaultError> validateDestination(const QUrl& destination,
                                                                          const std::vector<QUrl>& inside,
                                                                          const std::vector<QUrl>& linkFree) {
    if (!destination.isLocalFile())
        return std::unexpected(locationError());
    const QString destinationPath = destination.toLocalFile();

    const QUrl* root = nullptr;
    QString rootPath;
    for (const QUrl& candidate : inside) {
        const QString path = withoutTrailingSlash(candidate.toLocalFile());
        const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        if (!path.isEmpty() && destinationPath.startsWith(prefix)) {
            root = &candidate;
            rootPath = path;
            break;
        }
    }
    if (!root)
        return std::unexpected(locationError());

    const QStringList rootComponents = components(rootPath);
    const QStringList destinationComponents = components(destinationPath);
    QString current = rootPath;
    for (qsizetype i = rootComponents.size(); i < destinationComponents.size(); ++i) {
        const QString& component = destinationComponents[i];
        current = (current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/')) + component;
        const bool isLast = i + 1 == destinationComponents.size();
        if (component == QLatin1String(".") || component == QLatin1String("..") || isLast ||
            !existsOnDisk(current)) {
            if (auto valid = validate(component); !valid)
                return std::unexpected(valid.error());
        }
    }

    auto checked = PathUtils::checkedLocation(destination, inside, PathUtils::LastComponent::kept, linkFree);
    if (!checked)
        return std::unexpected(locationError());
    return *std::move(checked);
}

} // namespace vorn::LocalPathName
