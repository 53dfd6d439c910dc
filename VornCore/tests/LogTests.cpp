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
