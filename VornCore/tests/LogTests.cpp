#include "VornCore/Base/Log.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorn;

TEST(Log, CapturesLinesWithSubsystemAndCategory) {
    std::vector<Log::Line> lines;
    ScopedLogCapture capture([&](const Log::Line& l) { lines.push_back(l); });
    Log::Category cat("com.vorn.test", "unit");
    cat.notice("hello");
    Log::print("plain");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].subsystem, "com.vorn.test");
    EXPECT_EQ(lines[0].category, "unit");
    EXPECT_EQ(lines[0].level, Log::Level::defaultLevel);
    EXPECT_EQ(lines[0].message, "hello");
    EXPECT_EQ(lines[1].message, "plain");
}

TEST(Log, DebugLinesOnlyWhenEnabled) {
    std::vector<Log::Line> lines;
    ScopedLogCapture capture([&](const Log::Line& l) { lines.push_back(l); });
    const bool was = Log::isEnabled(Log::Level::debug);
    Log::setDebugEnabled(false);
    Log::Category cat("com.vorn.test", "unit");
    cat.debug("hidden");
    EXPECT_FALSE(cat.isDebugEnabled());
    Log::setDebugEnabled(true);
    cat.debug("shown");
    Log::setDebugEnabled(was);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "shown");
    EXPECT_EQ(lines[0].level, Log::Level::debug);
}

TEST(Log, PrintedLinesGoToStandardOutputAndEntriesToStandardError) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Log::print("a printed line");
    Log::write("com.vorn.test", "Streams", Log::Level::error, "an entry");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "a printed line\n");
    EXPECT_EQ(err, "[com.vorn.test:Streams] error an entry\n");
}
