#include "VornCore/Vault/RepoConnection.h"

#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <ostream>

namespace vorn {

using namespace jsoncoding;

RepoConnection RepoConnection::make(const std::optional<QString>& id, const QString& owner,
                                    const QString& repo, const QString& defaultBranch) {
    return {id ? *id : owner + QLatin1Char('/') + repo, owner, repo, defaultBranch};
}

void JSONCoder<RepoConnection>::encode(const RepoConnection& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", v.id);
    w.set("owner", v.owner);
    w.set("repo", v.repo);
    w.set("defaultBranch", v.defaultBranch);
}

std::expected<RepoConnection, JSONError> JSONCoder<RepoConnection>::decode(const nlohmann::json& v,
                                                                           const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "RepoConnection"));
    RepoConnection c;
    VORN_TRY(c.id, r.required<QString>("id"));
    VORN_TRY(c.owner, r.required<QString>("owner"));
    VORN_TRY(c.repo, r.required<QString>("repo"));
    VORN_TRY(c.defaultBranch, r.required<QString>("defaultBranch"));
    return c;
}

std::ostream& operator<<(std::ostream& os, const RepoConnection& c) {
    return os << "RepoConnection(" << c.id.toStdString() << ", " << c.displayName().toStdString() << ", "
              << c.defaultBranch.toStdString() << ')';
}

} // namespace vorn
