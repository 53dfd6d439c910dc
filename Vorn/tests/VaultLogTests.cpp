#include "Vorn/Vault/Services/Manager/VaultLog.h"

#include "VornCore/Base/Log.h"
#include "VornCore/Vault/VaultError.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace vorn;

namespace {

struct Captured {
    std::vector<Log::Line> lines;
    ScopedLogCapture capture{[this](const Log::Line& l) { lines.push_back(l); }};
};

} // namespace

TEST(VaultLogTests, EveryOperationWritesItsEntryAndPrintedLine) {
    struct Row {
        std::function<void()> call;
        Log::Level level;
        std::string entryPrefix; // the part after the call site, or the whole entry
        std::vector<std::string> printed;
    };
    const std::vector<Row> rows = {
        {[] { VaultLog::success("saved", VaultLog::Category::vaultManager); },
         Log::Level::info,
         " - saved",
         {"✅ [Vault] VaultManager - saved"}},
        {[] { VaultLog::info("hello", VaultLog::Category::smartRefactor); },
         Log::Level::info,
         " - hello",
         {"ℹ️ [Vault] SmartRefactor - hello"}},
        {[] { VaultLog::warning("careful", VaultLog::Category::fileSystemMonitor); },
         Log::Level::error,
         " - careful",
         {"⚠️ [Vault] FileSystemMonitor - careful"}},
        {[] { VaultLog::error("broken", std::nullopt, VaultLog::Category::brokenRefDetector); },
         Log::Level::error,
         " - broken",
         {"❌ [Vault] BrokenRefDetector - broken"}},
        {[] {
             VaultLog::error("broken", VaultError::fileNotFound("a.md"), VaultLog::Category::canvasFilter);
         },
         Log::Level::error,
         " - broken - Error: File not found: a.md",
         {"❌ [Vault] CanvasFilter - broken - Error: File not found: a.md",
          "   Error details: fileNotFound(\"a.md\")"}},
        {[] { VaultLog::operationStarted("rename"); },
         Log::Level::info,
         "🚀 Starting: rename",
         {"🚀 [Vault] VaultManager - Starting: rename"}},
        {[] { VaultLog::operationCompleted("rename"); },
         Log::Level::info,
         "✅ Completed: rename",
         {"✅ [Vault] VaultManager - Completed: rename"}},
        {[] { VaultLog::operationCompleted("rename", 0.5); },
         Log::Level::info,
         "✅ Completed: rename in 0.500s",
         {"✅ [Vault] VaultManager - Completed: rename in 0.500s"}},
        {[] { VaultLog::operationFailed("move", VaultError::vaultNotInitialized()); },
         Log::Level::error,
         "❌ Failed: move - Vault has not been initialized",
         {"❌ [Vault] VaultManager - Failed: move - Vault has not been initialized"}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        Captured c;
        rows[i].call();
        ASSERT_EQ(c.lines.size(), 1 + rows[i].printed.size());
        const auto& entry = c.lines[0];
        EXPECT_EQ(entry.subsystem, "com.vorn.vault");
        EXPECT_EQ(entry.level, rows[i].level);
        EXPECT_TRUE(entry.message.ends_with(rows[i].entryPrefix)) << entry.message;
        for (std::size_t j = 0; j < rows[i].printed.size(); ++j) {
            EXPECT_EQ(c.lines[1 + j].subsystem, "");
            EXPECT_EQ(c.lines[1 + j].message, rows[i].printed[j]);
        }
    }
}

TEST(VaultLogTests, EntryNamesOnlyTheSourceFileAndTheFunction) {
    Captured c;
    const int line = __LINE__ + 1;
    VaultLog::info("msg", VaultLog::Category::vaultManager);
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[0].category, "VaultManager");
    const std::string expected = "ℹ️ [VaultLogTests.cpp:" + std::to_string(line) + "] ";
    EXPECT_TRUE(c.lines[0].message.starts_with(expected)) << c.lines[0].message;
    EXPECT_EQ(c.lines[0].message.find("/tests/"), std::string::npos);
    EXPECT_EQ(c.lines[1].message.find(".cpp"), std::string::npos);
}

namespace vorn::probe {
template <class T>
struct Holder {
    std::source_location where(int, const std::vector<int>&) const { return std::source_location::current(); }
};
std::source_location freeFunction(std::pair<int, int>) {
    return std::source_location::current();
}
} // namespace vorn::probe

TEST(VaultLogTests, FunctionNameDropsReturnTypeAndParameters) {
    EXPECT_EQ(VaultLog::functionName(vorn::probe::freeFunction({})), "vorn::probe::freeFunction");
    const auto member = VaultLog::functionName(vorn::probe::Holder<int>().where(1, {}));
    EXPECT_TRUE(member.starts_with("vorn::probe::Holder<")) << member;
    EXPECT_TRUE(member.ends_with(">::where")) << member;
}

TEST(VaultLogTests, CategoryNames) {
    EXPECT_EQ(VaultLog::name(VaultLog::Category::vaultManager), "VaultManager");
    EXPECT_EQ(VaultLog::name(VaultLog::Category::smartRefactor), "SmartRefactor");
    EXPECT_EQ(VaultLog::name(VaultLog::Category::canvasFilter), "CanvasFilter");
    EXPECT_EQ(VaultLog::name(VaultLog::Category::fileSystemMonitor), "FileSystemMonitor");
    EXPECT_EQ(VaultLog::name(VaultLog::Category::brokenRefDetector), "BrokenRefDetector");
}
