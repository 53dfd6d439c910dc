// The background's uniforms as the canvas fills them, and the colour
// conversion for the shader.

#include "Vorn/Canvas/MetalDotGridView.h"

#include <QColor>
#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

TEST(MetalDotGridViewTests, StrideAndDotDiameterFollowTheZoom) {
    struct Row {
        double zoom;
        float stride;
        float diameter;
    };
    const Row rows[] = {{1, 16, 1.5f}, {0.625, 16, 1}, {0.5, 32, 1},           {0.4, 32, 1},     {2, 16, 3},
                        {5, 16, 7.5f}, {0.3, 64, 1},   {0.0001, 65536 * 2, 1}, {0, 65536 * 2, 1}};
    for (const Row& row : rows) {
        const MetalDotGridView::DotGridUniforms u =
            MetalDotGridView::uniformsFor(row.zoom, {0, 0}, Qt::black, Qt::white);
        EXPECT_EQ(u.worldStride, row.stride) << row.zoom;
        EXPECT_EQ(u.dotDiameter, row.diameter) << row.zoom;
        EXPECT_EQ(u.zoomScale, static_cast<float>(std::max(row.zoom, 0.0001))) << row.zoom;
    }
}

TEST(MetalDotGridViewTests, TheOriginIsTheTopLeftWorldCornerReducedByTheStrideKeepingItsSign) {
    struct Row {
        double zoom;
        Size pan;
        float x;
        float y;
    };
    const Row rows[] = {
        {1, {0, 0}, 0, 0},     {1, {-20, 0}, 4, 0},       {1, {20, 35}, -4, -3},
        {2, {-70, -64}, 3, 0}, {0.5, {-100, 10}, 8, -20}, {1, {-16, -32}, 0, 0},
    };
    for (const Row& row : rows) {
        const MetalDotGridView::DotGridUniforms u =
            MetalDotGridView::uniformsFor(row.zoom, row.pan, Qt::black, Qt::white);
        EXPECT_FLOAT_EQ(u.worldOrigin[0], row.x) << row.zoom << " " << row.pan.width;
        EXPECT_FLOAT_EQ(u.worldOrigin[1], row.y) << row.zoom << " " << row.pan.height;
    }
}

TEST(MetalDotGridViewTests, ColoursComeFromTheThemeRolesAndContentScaleIsAtLeastOne) {
    const QColor grid = QColor::fromRgbF(0x70 / 255.0f, 0x6D / 255.0f, 0x67 / 255.0f, 0.3f);
    const QColor background(0x16, 0x14, 0x12);
    MetalDotGridView view;
    view.uniforms = MetalDotGridView::uniformsFor(1, {0, 0}, grid, background);
    EXPECT_FLOAT_EQ(view.uniforms.dotColor[0], 0x70 / 255.0f);
    EXPECT_NEAR(view.uniforms.dotColor[3], 0.3f, 1e-4);
    EXPECT_FLOAT_EQ(view.uniforms.backgroundColor[2], 0x12 / 255.0f);
    EXPECT_EQ(view.frameUniforms(0.5).contentScale, 1.0f);
    EXPECT_EQ(view.frameUniforms(2).contentScale, 2.0f);
    EXPECT_EQ(view.uniforms.contentScale, 2.0f); // the draw's copy, not the stored uniforms

    // Colours given in another model are passed as their RGB components.
    const MetalDotGridView::Color grey = MetalDotGridView::shaderColor(QColor::fromHsvF(0, 0, 0.5f, 0.25f));
    EXPECT_NEAR(grey[0], 0.5f, 1e-3);
    EXPECT_NEAR(grey[1], 0.5f, 1e-3);
    EXPECT_NEAR(grey[2], 0.5f, 1e-3);
    EXPECT_NEAR(grey[3], 0.25f, 1e-3);
}

} // namespace
} // namespace vorn
