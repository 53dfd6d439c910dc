#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/RepoConnection.h"
#include "VornCore/Vault/WorkspaceIndexEntry.h"

#include "DocumentTestSupport.h"
#include "FuzzSupport.h"
#include "VaultTestSupport.h"

using namespace vorn;
using namespace vorn::testing;
namespace FRM = vorn::FileReferenceManager;

namespace {
QUrl fileURL(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}
std::optional<QString> text(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

TEST(FileReferenceManagerTests, VaultRelativeReferences) {
    const QUrl vault = fileURL("/v/Vault");
    const QUrl storage = fileURL("/s/Canvases");
    struct Row {
        const char* file;
        bool withStorage;
        std::optional<QString> reference;
    };
    const std::vector<Row> rows{
        {"/s/Canvases/Work/plan.json", true, text("Canvases/Work/plan.json")},
        {"/s/Canvases", true, text("Canvases")},
        {"/s/Canvases/Work/plan.json", false, std::nullopt},
        {"/v/Vault/notes/2024/a.md", true, text("notes/2024/a.md")},
        {"/v/Vault//notes/./x/../a.md", false, text("notes/a.md")},
        {"/v/Vault", false, std::nullopt},
        {"/v/Vault2/a.md", false, std::nullopt},
        {"/tmp/x/a.md", false, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto ref = FRM::makeVaultRelativePath(fileURL(row.file), vault,
                                                    row.withStorage ? std::optional(storage) : std::nullopt);
        EXPECT_EQ(ref, row.reference) << row.file;
    }
    EXPECT_EQ(FRM::makeVaultRelativePath(fileURL("/private/var/m/Vault/notes/a.md"), fileURL("/var/m/Vault")),
              text("notes/a.md"));
    EXPECT_EQ(FRM::makeVaultRelativePath(fileURL("/var/m/Vault/notes/a.md"), fileURL("/private/var/m/Vault")),
              text("notes/a.md"));

    EXPECT_EQ(FRM::resolveVaultRelativePath("Canvases/Work/plan.json", vault, storage).toLocalFile(),
              "/s/Canvases/Work/plan.json");
    EXPECT_EQ(FRM::resolveVaultRelativePath("Canvases/Work/plan.json", vault).toLocalFile(),
              "/v/Vault/Canvases/Work/plan.json");
    EXPECT_EQ(FRM::resolveVaultRelativePath("Canvases", vault, storage).toLocalFile(), "/v/Vault/Canvases");
    EXPECT_EQ(FRM::resolveVaultRelativePath("/abs/b.png", vault, storage).toLocalFile(), "/abs/b.png");
    EXPECT_EQ(FRM::resolveVaultRelativePath("notes/../a.md", vault).toLocalFile(), "/v/Vault/a.md");
}

TEST(FileReferenceManagerTests, CanvasRelativeReferences) {
    const QUrl canvas = fileURL("/v/canvases/c.json");
    EXPECT_EQ(FRM::makeRelativePath(fileURL("/v/notes/a.md"), canvas), "../notes/a.md");
    EXPECT_EQ(FRM::makeRelativePath(fileURL("/v/canvases/a.md"), canvas), "a.md");
    EXPECT_EQ(FRM::resolvePath("../notes/a.md", canvas).toLocalFile(), "/v/notes/a.md");
    EXPECT_EQ(FRM::resolvePath("/abs/x", canvas).toLocalFile(), "/abs/x");
    EXPECT_EQ(
        FRM::updateReference(fileURL("/v/notes/a.md"), fileURL("/v/archive/a.md"), "../notes/a.md", canvas),
        text("../archive/a.md"));
    EXPECT_EQ(
        FRM::updateReference(fileURL("/v/notes/b.md"), fileURL("/v/archive/a.md"), "../notes/a.md", canvas),
        std::nullopt);
    const ReferenceSearchResult result{canvas, QUuid::createUuid(), "a", "../notes/a.md"};
    EXPECT_EQ(result.updatedReference(fileURL("/v/x/a.md")), "../x/a.md");

    EXPECT_EQ(FRM::parseReference(std::nullopt), std::nullopt);
    EXPECT_EQ(FRM::parseReference(QString()), std::nullopt);
    EXPECT_EQ(FRM::parseReference(QString(" ")), text(" "));

    TempTree tree;
    tree.file("notes/a.md");
    const FileReference present{QUuid::createUuid(), QUuid::createUuid(), "c.json", "../notes/a.md",
                                FileReference::ReferenceType::note};
    FileReference missing = present;
    missing.referencedPath = "../notes/none.md";
    EXPECT_TRUE(FRM::isReferenceValid(present, tree.url("canvases/c.json")));
    EXPECT_FALSE(FRM::isReferenceValid(missing, tree.url("canvases/c.json")));
}

TEST(FileReferenceTests, JSONCoding) {
    const nlohmann::json fixture = {{"id", kNodeID},
                                    {"nodeId", kOtherID},
                                    {"canvasPath", "c.json"},
                                    {"referencedPath", "a.md"},
                                    {"referenceType", "asset"}};
    const auto decoded = decodeJSON<FileReference>(fixture);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->referenceType, FileReference::ReferenceType::asset);
    EXPECT_EQ(encodeJSON(*decoded), fixture);

    nlohmann::json image = fixture;
    image["referenceType"] = "image";
    EXPECT_FALSE(decodeJSON<FileReference>(image).has_value());
    nlohmann::json noNode = fixture;
    noNode.erase("nodeId");
    EXPECT_EQ(decodeJSON<FileReference>(noNode).error().kind, JSONError::Kind::keyNotFound);
    fuzzDecoder(fixture, [](const std::string& s) {
        return JSONCodingService().decoder().decode<FileReference>(s).has_value();
    });
}

TEST(WorkspaceIndexEntryTests, JSONCoding) {
    const WorkspaceIndexEntry entry{uuid(kNodeID), DocumentKind::note, "notes/a.md", "",
                                    1734271234567, std::nullopt};
    const nlohmann::json encoded = encodeJSON(entry);
    EXPECT_EQ(encoded.size(), 5u);
    EXPECT_EQ(encoded["uuid"], kNodeID);
    EXPECT_EQ(decodeJSON<WorkspaceIndexEntry>(encoded), entry);

    nlohmann::json withNull = encoded;
    withNull["fileIdentity"] = nullptr;
    EXPECT_EQ(decodeJSON<WorkspaceIndexEntry>(withNull), entry);
    WorkspaceIndexEntry identified = entry;
    identified.fileIdentity = "16777220:1234:1700000000.5";
    EXPECT_NE(identified, entry);
    EXPECT_EQ(decodeJSON<WorkspaceIndexEntry>(encodeJSON(identified)), identified);

    for (auto [key, value] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"kind", "Note"}, {"updatedAtMs", 1.5}, {"path", 3}, {"uuid", "nope"}}) {
        nlohmann::json bad = encoded;
        bad[key] = value;
        EXPECT_FALSE(decodeJSON<WorkspaceIndexEntry>(bad).has_value()) << key;
    }
    fuzzDecoder(encodeJSON(identified), [](const std::string& s) {
        return JSONCodingService().decoder().decode<WorkspaceIndexEntry>(s).has_value();
    });
}

TEST(RepoConnectionTests, MakingAndCoding) {
    const RepoConnection plain = RepoConnection::make(std::nullopt, "octo", "notes", "main");
    EXPECT_EQ(plain.id, "octo/notes");
    const RepoConnection named = RepoConnection::make(QString("x"), "octo", "notes", "main");
    EXPECT_EQ(named.id, "x");
    EXPECT_EQ(named.displayName(), "octo/notes");
    const nlohmann::json encoded = encodeJSON(named);
    EXPECT_EQ(encoded,
              (nlohmann::json{{"id", "x"}, {"owner", "octo"}, {"repo", "notes"}, {"defaultBranch", "main"}}));
    EXPECT_EQ(decodeJSON<RepoConnection>(encoded), named);
    nlohmann::json noBranch = encoded;
    noBranch.erase("defaultBranch");
    EXPECT_FALSE(decodeJSON<RepoConnection>(noBranch).has_value());
}
