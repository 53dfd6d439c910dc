#include "VornCore/Canvas/Presentation/DotGridGeometry.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(DotGridGeometryTests, StrideSpacingAndDiameter) {
    struct Row {
        double zoom, stride, spacing, diameter;
    };
    const Row rows[] = {
        {1, 16, 16, 1.5},
        {0.625, 16, 10, 1},
        {0.5, 32, 16, 1},
        {0.25, 64, 16, 1},
        {0.1, 128, 12.8, 1},
        {4, 16, 64, 6},
        {0, 131072, 131072 * 0.0001, 1},
        {-3, 131072, 131072 * 0.0001, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zoom);
        EXPECT_DOUBLE_EQ(DotGridGeometry::worldStride(r.zoom), r.stride);
        EXPECT_DOUBLE_EQ(DotGridGeometry::screenSpacing(r.zoom), r.spacing);
        EXPECT_DOUBLE_EQ(DotGridGeometry::dotDiameter(r.zoom), r.diameter);
    }
}

TEST(DotGridGeometryTests, SpacingNeverBelowMinimumOverZoomRange) {
    for (double z = 0.0001; z < 8; z *= 1.07) {
        const double spacing = DotGridGeometry::screenSpacing(z);
        EXPECT_GE(spacing, DotGridGeometry::minScreenSpacing - 1e-9) << z;
        // Doubling would have been enough: never twice the minimum or more, unless at the base stride.
        if (DotGridGeometry::worldStride(z) > DotGridGeometry::worldSpacing) {
            EXPECT_LT(spacing, 2 * DotGridGeometry::minScreenSpacing + 1e-9) << z;
        }
    }
}
