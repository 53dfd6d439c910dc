#pragma once

// The canvas background: a solid colour with a regular grid of dots that
// moves and scales with the viewport, drawn as one full-view quad by the GL
// program "dotGridVertex"/"dotGridFragment". The dots are computed per pixel
// in the fragment program, so the cost does not depend on how many there are.
//
// Not a widget: the layer stack (MetalCanvasLayerStack) owns it, initialises
// it inside its GL context and draws it first in its paint pass, opaque and
// without blending. The owner fills `uniforms` (uniformsFor gives the
// canvas's rule) and asks for a redraw. GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QSizeF>
#include <array>
#include <memory>

class QColor;
class QOpenGLContext;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace vorn {

class MetalDotGridView {
public:
    using Color = std::array<float, 4>; // r, g, b, a

    // What "dotGridFragment" draws with, 64 bytes:
    //   0-7   worldOrigin     world position of the view's top-left corner,
    //                         reduced modulo the stride on each axis
    //   8-11  zoomScale       view points per world point
    //   12-15 worldStride     world distance between neighbouring dots
    //   16-19 dotDiameter     view points
    //   20-23 contentScale    pixels per view point; set at every draw
    //   24-31 padding
    //   32-47 dotColor        r, g, b, a
    //   48-63 backgroundColor r, g, b, a
    struct DotGridUniforms {
        float worldOrigin[2] = {0, 0};
        float zoomScale = 1;
        float worldStride = 16;
        float dotDiameter = 1.5f;
        float contentScale = 2;
        float padding[2] = {0, 0};
        Color dotColor{0, 0, 0, 0.3f};
        Color backgroundColor{1, 1, 1, 1};
    };
    static_assert(sizeof(DotGridUniforms) == 64);

    MetalDotGridView();
    ~MetalDotGridView();
    MetalDotGridView(const MetalDotGridView&) = delete;
    MetalDotGridView& operator=(const MetalDotGridView&) = delete;

    // The canvas's uniforms for a viewport and the canvas theme's gridColor
    // and canvasBgColor: zoom at least 0.0001, the dot stride and diameter of
    // DotGridGeometry, the top-left world corner reduced by the stride with a
    // truncated remainder. contentScale is left as it is (draw sets it).
    static DotGridUniforms uniformsFor(double zoomScale, Size panOffset, const QColor& gridColor,
                                       const QColor& canvasBgColor);
    // A colour as shader floats (sRGB components and alpha); a colour without
    // RGB components gives (white, white, white, alpha).
    static Color shaderColor(const QColor& color);

    // GL side, inside the owner's current context. Without a context or
    // when the program fails the view draws nothing.
    void configurePipeline(QOpenGLContext* context);
    // Draws the quad over the whole drawable; `pixelSize` is its size in
    // device pixels, `contentScaleFactor` the device pixel ratio.
    void draw(QSizeF pixelSize, double contentScaleFactor);
    void releaseGL();
    bool hasPipeline() const { return program_ != nullptr; }

    // The uniforms one draw passes: `uniforms` with contentScale = max(1, factor).
    DotGridUniforms frameUniforms(double contentScaleFactor) const;

    DotGridUniforms uniforms;

private:
    QOpenGLContext* context_ = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unique_ptr<QOpenGLVertexArrayObject> vao_;
};

} // namespace vorn
