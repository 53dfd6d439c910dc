#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(VornAppTests, RunsInsideAnApplication) { EXPECT_NE(QCoreApplication::instance(), nullptr); }
