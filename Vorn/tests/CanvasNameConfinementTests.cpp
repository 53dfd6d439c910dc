// A typed canvas name becomes one file name directly inside the canvas
// folder: separators, a leading dot and links leading out are refused
// before anything is written, and nothing appears anywhere else.

#include "CanvasStateManagerTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace vorn {
namespace canvas_name_confinement_tests {

class CanvasNameConfinementTests : public testing::CanvasStateManagerFixture {
protected:
    std::expected<QUrl, CanvasDocumentError> create(const QString& name,
                                                    std::optional<QUrl> folder = std::nullopt) {
        return QCoro::waitFor(csm->createCanvas(name, folder, nullptr, {}));
    }
    QStringList everything() const {
        QStringList all;
        QDirIterator it(folder.path(""),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    }
};

TEST_F(CanvasNameConfinementTests, NamesThatAreNotOneComponentAreRefused) {
    const QStringList before = everything();
    for (const QString& name : {QString("back\\slash"), QString(".hidden"), QString(".."), QString("."),
                                QString("..\\..\\escape")}) {
        SCOPED_TRACE(name.toStdString());
        auto created = create(name);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind, CanvasDocumentError::Kind::vault);
        auto inFolder = create(name, QUrl::fromLocalFile(vaultFile("Projects")));
        ASSERT_FALSE(inFolder);
    }
    EXPECT_EQ(everything(), before);
    // Slashes and colons are still turned into dashes, as before.
    auto dashed = create("Q1/Q2: plan");
    ASSERT_TRUE(dashed) << dashed.error();
    EXPECT_EQ(QFileInfo(dashed->toLocalFile()).fileName(), "Q1-Q2- plan.json");
}

TEST_F(CanvasNameConfinementTests, ALinkInTheCanvasFolderLeadingOutIsRefused) {
    const QString outside = folder.path("outside.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(storageFile("x")).path()));
    ASSERT_TRUE(QFile::link(outside, storageFile("Trap.json")));
    auto created = create("Trap");
    ASSERT_FALSE(created);
    EXPECT_FALSE(QFileInfo::exists(outside)) << "nothing was written through the link";
}

} // namespace canvas_name_confinement_tests
} // namespace vorn
