#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/BrokenLinkDetector.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Window/BrokenRefRepairSheet.h"
#include "VornCore/JSON/JSONCodingService.h"

#include "KitTestSupport.h"
#include "VaultManagerTestSupport.h"

#include <QAbstractButton>
#include <QLabel>

namespace vorn {
namespace {

using testing::OpenVault;
using testing::run;

bool repairSheetColorClose(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class BrokenRefRepairSheetTests : public ::testing::Test {
protected:
    BrokenRefRepairSheetTests() {
        node = NoteNode::make(QUuid::createUuid(), QStringLiteral("Idea"), Rect{0, 0, 100, 60});
        node.ref = QStringLiteral("Old/Idea.md");
        node.isBrokenRef = true;
        canvas = vault.storage("Board.json");
        QDir().mkpath(QFileInfo(canvas.toLocalFile()).path());
        QFile file(canvas.toLocalFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(
            JSONCodingService().encodeCanvasNodes({node}, R"({"links":[]})").value_or("")));
    }

    RepairSheetSubject subject() const { return {node, canvas, vault.path("Old/Idea.md"), {}, std::nullopt}; }
    std::optional<QString> storedRef() const {
        const QByteArray bytes = testing::TempFolder::readFile(canvas.toLocalFile());
        auto nodes = JSONCodingService().decodeCanvasNodes(std::string_view(bytes.constData(), bytes.size()));
        return nodes && !nodes->empty() ? nodes->front().ref : std::nullopt;
    }

    OpenVault vault;
    BrokenRefDetector detector{*vault.manager, SidecarFileSystem::standard()};
    ThemeManager theme;
    ToastManager toasts;
    NoteNode node;
    QUrl canvas;
};

TEST_F(BrokenRefRepairSheetTests, TheCardShowsTheNodeItsReferenceAndTheThreeRepairs) {
    BrokenRefRepairSheet sheet(subject(), nullptr, QUrl(), detector, theme, toasts);
    EXPECT_EQ(sheet.expectedName(), QStringLiteral("Idea.md"));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& palette = theme.selectedTheme();
        const QImage image = testing::renderWidget(sheet, 2.0, Qt::transparent);
        image.save(QStringLiteral("/tmp/broken-ref-repair-%1.png")
                       .arg(scheme == ColorScheme::light ? "light" : "dark"));
        // The card's surface beside the header, the accent face of "Relink".
        const QPoint surface(sheet.width() / 2, 36 + 12);
        EXPECT_TRUE(repairSheetColorClose(testing::pixelAt(image, QPointF(surface)), palette.uiSurface, 3));
        const QRect relink = sheet.relinkButton()->geometry();
        EXPECT_TRUE(
            repairSheetColorClose(testing::pixelAt(image, QPointF(relink.left() + 6, relink.center().y())),
                                  palette.brandAccent, 6));
        // The title follows the scheme.
        const QRect title = sheet.titleLabel()->geometry();
        bool titleInk = false;
        for (int x = title.left(); x < title.right() && !titleInk; ++x)
            titleInk = repairSheetColorClose(testing::pixelAt(image, QPointF(x, title.center().y())),
                                             palette.nodeTitleTextColor, 24);
        EXPECT_TRUE(titleInk);
        // Outside the card and its shadow the backdrop stays clear.
        EXPECT_EQ(testing::pixelAt(image, {1, 1}).alpha(), 0);
    }
}

TEST_F(BrokenRefRepairSheetTests, APickedFileMustBeTheExpectedOneBeforeTheDetectorRelinksIt) {
    BrokenRefRepairSheet sheet(subject(), nullptr, QUrl(), detector, theme, toasts);
    int repaired = 0, dismissed = 0;
    sheet.onRepaired = [&] { ++repaired; };
    sheet.onDismiss = [&] { ++dismissed; };

    vault.write("New/idea.md", "# other case");
    run(sheet.relink(vault.url("New/idea.md")));
    EXPECT_EQ(sheet.repairError(), QStringLiteral("That file is idea.md. This Node needs Idea.md."));
    EXPECT_TRUE(sheet.relinkButton()->isEnabled());
    EXPECT_EQ(dismissed, 0);

    // A picker that is cancelled clears the message and does nothing else.
    sheet.pickFile = [] { return std::optional<QUrl>(); };
    sheet.chooseFileToRelink();
    EXPECT_FALSE(sheet.repairError());

    vault.write("New/Idea.md", "# Idea");
    run(sheet.relink(vault.url("New/Idea.md")));
    EXPECT_FALSE(sheet.repairError());
    EXPECT_EQ(storedRef(), QStringLiteral("New/Idea.md"));
    ASSERT_TRUE(toasts.currentToast());
    EXPECT_EQ(toasts.currentToast()->message, QStringLiteral("Reference restored."));
    EXPECT_EQ(repaired, 1);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(BrokenRefRepairSheetTests, AFailedRepairKeepsTheSheetOpenWithTheDetectorsMessage) {
    RepairSheetSubject outside = subject();
    outside.expectedPath = vault.temp.path("Elsewhere/Idea.md"); // nothing may be made there
    BrokenRefRepairSheet sheet(outside, nullptr, QUrl(), detector, theme, toasts);
    int dismissed = 0;
    sheet.onDismiss = [&] { ++dismissed; };
    run(sheet.createAgain());
    EXPECT_EQ(sheet.repairError(), QStringLiteral("Invalid repair option"));
    EXPECT_FALSE(sheet.isRepairing());
    EXPECT_TRUE(sheet.createButton()->isEnabled());
    EXPECT_EQ(dismissed, 0);
    EXPECT_FALSE(vault.temp.exists("Elsewhere/Idea.md"));

    RepairSheetSubject unreferenced = subject();
    unreferenced.node.ref.reset();
    BrokenRefRepairSheet bare(unreferenced, nullptr, QUrl(), detector, theme, toasts);
    run(bare.createAgain());
    EXPECT_EQ(bare.repairError(), QStringLiteral("This Node has no file reference to repair."));

    // Cancel closes at once.
    sheet.cancelButton()->click();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(BrokenRefRepairSheetTests, CreatingAgainMakesTheExpectedFile) {
    BrokenRefRepairSheet sheet(subject(), nullptr, QUrl(), detector, theme, toasts);
    int dismissed = 0;
    sheet.onDismiss = [&] { ++dismissed; };
    run(sheet.createAgain());
    EXPECT_FALSE(sheet.repairError());
    EXPECT_TRUE(vault.exists("Old/Idea.md"));
    EXPECT_EQ(storedRef(), QStringLiteral("Old/Idea.md"));
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace vorn
