#include "Vorn/Canvas/MetalDotGridView.h"

#include "VornCore/Canvas/Presentation/DotGridGeometry.h"

#include <QColor>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QVector2D>
#include <QVector4D>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The four corners of the full-view quad in strip order, from the vertex index.
constexpr const char* dotGridVertexSource = R"(
void dotGridVertex() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}

void main() { dotGridVertex(); }
)";

// A pixel's view point (top-left origin) is its position over contentScale;
// the world position relative to the reduced origin is that over the zoom.
// The nearest grid point is a whole multiple of the stride; the dot covers
// the pixel by the distance to it, with a one-pixel soft edge.
constexpr const char* dotGridFragmentSource = R"(
uniform vec2 worldOrigin;
uniform float zoomScale;
uniform float worldStride;
uniform float dotDiameter;
uniform float contentScale;
uniform vec4 dotColor;
uniform vec4 backgroundColor;
uniform float drawableHeight;
out vec4 fragmentColor;

void dotGridFragment() {
    vec2 pixel = vec2(gl_FragCoord.x, drawableHeight - gl_FragCoord.y);
    vec2 view = pixel / contentScale;
    vec2 world = worldOrigin + view / zoomScale;
    vec2 nearest = floor(world / worldStride + 0.5) * worldStride;
    float distancePixels = length(world - nearest) * zoomScale * contentScale;
    float radiusPixels = 0.5 * dotDiameter * contentScale;
    float coverage = clamp(radiusPixels - distancePixels + 0.5, 0.0, 1.0);
    float alpha = dotColor.a * coverage;
    fragmentColor = vec4(mix(backgroundColor.rgb, dotColor.rgb, alpha), backgroundColor.a);
}

void main() { dotGridFragment(); }
)";

QByteArray dotGridGlslHeader(const QOpenGLContext& context) {
    return context.isOpenGLES() ? QByteArrayLiteral("#version 300 es\nprecision highp float;\n")
                                : QByteArrayLiteral("#version 330 core\n");
}

} // namespace

MetalDotGridView::MetalDotGridView() = default;

MetalDotGridView::~MetalDotGridView() = default;

MetalDotGridView::Color MetalDotGridView::shaderColor(const QColor& color) {
    // Every valid QColor converts to RGB; an invalid one has no components.
    if (!color.isValid())
        return {0, 0, 0, 0};
    const QColor rgb =
        color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return {static_cast<float>(rgb.redF()), static_cast<float>(rgb.greenF()), static_cast<float>(rgb.blueF()),
            static_cast<float>(rgb.alphaF())};
}

MetalDotGridView::DotGridUniforms
MetalDotGridView::uniformsFor(double zoom, Size pan, const QColor& gridColor, const QColor& canvasBgColor) {
    DotGridUniforms u;
    const double z = std::max(zoom, 0.0001);
    const double stride = DotGridGeometry::worldStride(z);
    u.zoomScale = static_cast<float>(z);
    u.worldStride = static_cast<float>(stride);
    u.worldOrigin[0] = static_cast<float>(std::fmod(-pan.width / z, stride));
    u.worldOrigin[1] = static_cast<float>(std::fmod(-pan.height / z, stride));
    u.dotDiameter = zoom > 0.0001 ? static_cast<float>(std::max(1.0, 1.5 * zoom)) : 1.0f;
    u.dotColor = shaderColor(gridColor);
    u.backgroundColor = shaderColor(canvasBgColor);
    return u;
}

MetalDotGridView::DotGridUniforms MetalDotGridView::frameUniforms(double contentScaleFactor) const {
    DotGridUniforms u = uniforms;
    u.contentScale = static_cast<float>(std::max(1.0, contentScaleFactor));
    return u;
}

void MetalDotGridView::configurePipeline(QOpenGLContext* context) {
    releaseGL();
    if (context == nullptr || !context->isValid())
        return;
    auto program = std::make_unique<QOpenGLShaderProgram>();
    program->setObjectName(QStringLiteral("dotGridVertex/dotGridFragment"));
    const QByteArray header = dotGridGlslHeader(*context);
    // A program that does not build leaves the background blank.
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, header + dotGridVertexSource) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, header + dotGridFragmentSource) ||
        !program->link())
        return;
    context_ = context;
    program_ = std::move(program);
    vao_ = std::make_unique<QOpenGLVertexArrayObject>();
    vao_->create();
}

void MetalDotGridView::releaseGL() {
    if (vao_ && context_ != nullptr && QOpenGLContext::currentContext() == context_)
        vao_->destroy();
    vao_.reset();
    program_.reset();
    context_ = nullptr;
}

void MetalDotGridView::draw(QSizeF pixelSize, double contentScaleFactor) {
    if (!program_ || context_ == nullptr)
        return;
    const DotGridUniforms u = frameUniforms(contentScaleFactor);
    QOpenGLExtraFunctions* gl = context_->extraFunctions();
    gl->glDisable(GL_BLEND);
    program_->bind();
    vao_->bind();
    program_->setUniformValue("worldOrigin", QVector2D(u.worldOrigin[0], u.worldOrigin[1]));
    program_->setUniformValue("zoomScale", u.zoomScale);
    program_->setUniformValue("worldStride", u.worldStride);
    program_->setUniformValue("dotDiameter", u.dotDiameter);
    program_->setUniformValue("contentScale", u.contentScale);
    program_->setUniformValue("dotColor",
                              QVector4D(u.dotColor[0], u.dotColor[1], u.dotColor[2], u.dotColor[3]));
    program_->setUniformValue("backgroundColor", QVector4D(u.backgroundColor[0], u.backgroundColor[1],
                                                           u.backgroundColor[2], u.backgroundColor[3]));
    program_->setUniformValue("drawableHeight", static_cast<float>(pixelSize.height()));
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    vao_->release();
    program_->release();
}

} // namespace vorn
