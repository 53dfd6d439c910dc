#pragma once

// Fixed document identities and the content fingerprint the workspace index
// records, for the tests of the index and of the Vault manager's notes.

#include "VornCore/Document/DocumentIdentity.h"

#include <QString>
#include <QUuid>

namespace vorn::testing {

inline const QUuid A = QUuid::fromString(QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001"));
inline const QUuid B = QUuid::fromString(QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002"));
inline const QUuid C = QUuid::fromString(QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003"));

inline QString fingerprint(const QString& text) {
    return DocumentIdentity::contentFingerprint(text);
}

} // namespace vorn::testing
