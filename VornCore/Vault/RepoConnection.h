#pragma once

// The GitHub repository a Vault publishes to.
// JSON: {"id", "owner", "repo", "defaultBranch"}, all strings, all required.

#include "VornCore/JSON/JSONCoder.h"

#include <QString>
#include <iosfwd>
#include <optional>

namespace vorn {

struct RepoConnection {
    QString id;
    QString owner;
    QString repo;
    QString defaultBranch;

    // Without an id the id is "<owner>/<repo>". Nothing is validated or trimmed.
    static RepoConnection make(const std::optional<QString>& id, const QString& owner, const QString& repo,
                               const QString& defaultBranch);

    // "<owner>/<repo>", whatever id holds.
    QString displayName() const { return owner + QLatin1Char('/') + repo; }

    friend bool operator==(const RepoConnection&, const RepoConnection&) = default;
};

template <>
struct JSONCoder<RepoConnection> {
    static void encode(const RepoConnection& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<RepoConnection, JSONError> decode(const nlohmann::json& value,
                                                                         const JSONDecoder& decoder);
};

std::ostream& operator<<(std::ostream& os, const RepoConnection& c);

} // namespace vorn
