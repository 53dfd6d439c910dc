#include "Vorn/Vault/Services/Index/WorkspaceIndexVaultPathHash.h"

#include "VornCore/Vault/PathUtils.h"

#include <cstdint>

namespace vorn {

QString vaultPathHash(const QUrl& url) {
    constexpr std::uint64_t offsetBasis = 14695981039346656037ull;
    constexpr std::uint64_t prime = 1099511628211ull;
    const QString path = url.isEmpty() ? QString() : PathUtils::standardizedPath(url);
    std::uint64_t hash = offsetBasis;
    for (const char byte : path.toUtf8()) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= prime;
    }
    return QString::number(hash);
}

} // namespace vorn
