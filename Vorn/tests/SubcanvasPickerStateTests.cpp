// The subcanvas picker's state: the listing of a canvas folder (regular
// files only, hidden entries skipped, natural order) read off the GUI
// thread, and the creation states, with the unsafe names refused before the
// creator is asked.

#include "Vorn/Inspectors/SubcanvasPickerState.h"

#include "EventLoopTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

namespace vorn {
namespace subcanvas_picker_state_tests {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("{}");
}

bool runUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class SubcanvasPickerStateTests : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString vault() const { return dir.filePath("Vault"); }
    QString canvases() const { return dir.filePath("Vault/.vorn/Canvases"); }
    QUrl canvasesURL() const { return QUrl::fromLocalFile(canvases() + "/"); }

    std::vector<QString> names(const std::vector<QUrl>& urls) const {
        std::vector<QString> out;
        for (const QUrl& url : urls)
            out.push_back(QDir(canvases()).relativeFilePath(url.toLocalFile()));
        return out;
    }
};

TEST_F(SubcanvasPickerStateTests, ListsRegularCanvasFilesInNaturalOrder) {
    for (const char* name : {"b.json", "A.vorncanvas", "c.JSON", "notes.md", ".x.json", "canvas 10.json",
                             "canvas 9.json", "Archive/old.json", ".hidden/inside.json"})
        touch(canvases() + "/" + name);
    // A folder whose name ends like a canvas is no canvas.
    QDir().mkpath(canvases() + "/Folder.json");
    QDir().mkpath(canvases() + "/Board.vorncanvas");
    EXPECT_EQ(names(SubcanvasPickerState::pickableCanvasFiles(canvasesURL())),
              (std::vector<QString>{"A.vorncanvas", "Archive/old.json", "b.json", "c.JSON", "canvas 9.json",
                                    "canvas 10.json"}));
    EXPECT_TRUE(
        SubcanvasPickerState::pickableCanvasFiles(QUrl::fromLocalFile(dir.filePath("missing"))).empty());
}

TEST_F(SubcanvasPickerStateTests, LoadsOffTheGuiThreadAndShowsPaths) {
    touch(canvases() + "/Archive/old.json");
    SubcanvasPickerState state(QUrl::fromLocalFile(vault()), canvasesURL(), {}, {}, {});
    EXPECT_TRUE(state.isLoading());
    state.loadCanvases();
    EXPECT_TRUE(state.isLoading()) << "the listing has not run on this thread";
    ASSERT_TRUE(runUntil([&] { return !state.isLoading(); }));
    ASSERT_EQ(state.canvases().size(), 1u);
    EXPECT_EQ(SubcanvasPickerState::displayName(state.canvases()[0]), "old");
    EXPECT_EQ(state.relativePath(state.canvases()[0]), "Canvases/Archive/old.json");
    EXPECT_TRUE(state.nameFocused());

    SubcanvasPickerState noVault(std::nullopt, canvasesURL(), {}, {}, {});
    EXPECT_EQ(noVault.relativePath(state.canvases()[0]), "old.json");

    SubcanvasPickerState noSidecar(QUrl::fromLocalFile(vault()), std::nullopt, {}, {}, {});
    noSidecar.loadCanvases();
    EXPECT_FALSE(noSidecar.isLoading());
    EXPECT_TRUE(noSidecar.canvases().empty());
}

// (state, action) rows of the creation: what reaches the creator, whether the
// sheet closes and what the error callout says.
TEST_F(SubcanvasPickerStateTests, CreationStates) {
    struct Row {
        std::string name;
        QString typed;
        bool result;
        std::optional<QString> passed; // what onCreateNew receives
        bool closes;
        bool fails;
    };
    const std::vector<Row> rows{
        {"trimmed name, created", "  Plans  ", true, QString("Plans"), true, false},
        {"creator says no", "Plans", false, QString("Plans"), false, true},
        {"only spaces: nothing", "   ", true, std::nullopt, false, false},
        {"a slash is refused", "a/b", true, std::nullopt, false, true},
        {"a backslash is refused", "a\\b", true, std::nullopt, false, true},
        {"a leading dot is refused", ".hidden", true, std::nullopt, false, true},
        {"dot dot is refused", "..", true, std::nullopt, false, true},
        {"NUL is refused", QString("a") + QChar(0) + "b", true, std::nullopt, false, true},
        {"dots inside are fine", "v1.2 plan", true, QString("v1.2 plan"), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<QString> passed;
        int closes = 0;
        SubcanvasPickerState state(
            std::nullopt, std::nullopt, {},
            [&](QString name) -> QCoro::Task<bool> {
                passed = name;
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                co_return row.result;
            },
            [&] { ++closes; });
        state.setNewCanvasName(row.typed);
        state.createNewCanvas();
        if (passed) {
            EXPECT_TRUE(state.isCreating());
            EXPECT_FALSE(state.canCreate());
            state.close();
            EXPECT_EQ(closes, 0) << "no closing while creating";
            ASSERT_TRUE(runUntil([&] { return !state.isCreating(); }));
        }
        EXPECT_EQ(passed, row.passed);
        EXPECT_EQ(closes, row.closes ? 1 : 0);
        EXPECT_EQ(state.errorMessage().has_value(), row.fails);
        if (row.fails) {
            EXPECT_EQ(*state.errorMessage(), SubcanvasPickerState::creationFailedMessage);
        }
        EXPECT_EQ(state.newCanvasName(), row.typed) << "the text stays as typed";
    }
}

TEST_F(SubcanvasPickerStateTests, RowsAndCancelWaitForACreation) {
    std::vector<QUrl> chosen;
    int closes = 0, calls = 0;
    SubcanvasPickerState state(
        std::nullopt, std::nullopt, [&](const QUrl& url) { chosen.push_back(url); },
        [&](QString) -> QCoro::Task<bool> {
            ++calls;
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            co_return false;
        },
        [&] { ++closes; });
    state.setNewCanvasName("X");
    state.createNewCanvas();
    state.createNewCanvas();
    EXPECT_EQ(calls, 1) << "one creation at a time";
    state.selectExisting(QUrl::fromLocalFile("/tmp/a.json"));
    EXPECT_TRUE(chosen.empty());
    ASSERT_TRUE(runUntil([&] { return !state.isCreating(); }));
    EXPECT_TRUE(state.errorMessage());
    state.createNewCanvas();
    EXPECT_FALSE(state.errorMessage()) << "a new creation clears the error";
    ASSERT_TRUE(runUntil([&] { return !state.isCreating(); }));
    state.selectExisting(QUrl::fromLocalFile("/tmp/a.json"));
    EXPECT_EQ(chosen, std::vector<QUrl>{QUrl::fromLocalFile("/tmp/a.json")});
    EXPECT_EQ(closes, 1);
}

// A creation that outlives the sheet finishes without touching it.
TEST_F(SubcanvasPickerStateTests, ACreationOutlivesThePicker) {
    bool finished = false;
    auto state = std::make_unique<SubcanvasPickerState>(
        std::nullopt, std::nullopt, nullptr,
        [&](QString) -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            finished = true;
            co_return true;
        },
        nullptr);
    state->setNewCanvasName("Later");
    state->createNewCanvas();
    state.reset();
    EXPECT_TRUE(runUntil([&] { return finished; }));
}

} // namespace subcanvas_picker_state_tests
} // namespace vorn
