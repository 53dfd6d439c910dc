#pragma once

// The per-Vault name part of Vault-scoped settings keys and of the legacy
// workspace-index file: the FNV-1a 64-bit hash of the UTF-8 bytes of the
// Vault URL's standardised path, in decimal.
//   offset basis 14695981039346656037, prime 1099511628211;
//   per byte: hash ^= byte, then hash *= prime (mod 2^64).
// An empty path gives the offset basis. Pure; any thread.

#include <QString>
#include <QUrl>

namespace vorn {

QString vaultPathHash(const QUrl& url);

} // namespace vorn
