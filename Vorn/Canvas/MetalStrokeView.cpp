#include "Vorn/Canvas/MetalStrokeView.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QVector2D>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorn {

namespace {

// A world point p lands at view point p × zoom + offset, the view measured
// from its top-left corner; NDC flips y.
constexpr const char* strokeVertexSource = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
uniform vec2 viewportSize;
uniform vec2 offset;
uniform float zoom;
out vec4 vertexColor;

void strokeVertex() {
    vec2 view = position * zoom + offset;
    vec2 size = max(viewportSize, vec2(1.0));
    gl_Position = vec4(view.x / size.x * 2.0 - 1.0, 1.0 - view.y / size.y * 2.0, 0.0, 1.0);
    vertexColor = color;
}

void main() { strokeVertex(); }
)";

constexpr const char* strokeFragmentSource = R"(
in vec4 vertexColor;
out vec4 fragmentColor;

void strokeFragment() { fragmentColor = vertexColor; }

void main() { strokeFragment(); }
)";

QByteArray glslHeader(const QOpenGLContext& context) {
    return context.isOpenGLES() ? QByteArrayLiteral("#version 300 es\nprecision highp float;\n")
                                : QByteArrayLiteral("#version 330 core\n");
}

MetalStrokeView::Color colorFloats(const InkColor& color) {
    return {static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
            static_cast<float>(color.a)};
}

using Samples = std::vector<StrokeGeometry::Sample>;

const Samples& emptySamples() {
    static const Samples empty;
    return empty;
}

} // namespace

// --- RenderStroke ---------------------------------------------------------

MetalStrokeView::RenderStroke MetalStrokeView::RenderStroke::from(const InkStroke& stroke) {
    return {stroke.id, std::make_shared<const Samples>(stroke.samples), colorFloats(stroke.color),
            static_cast<float>(stroke.width)};
}

MetalStrokeView::RenderStroke MetalStrokeView::RenderStroke::from(const SharedInkStroke& stroke) {
    // The samples stay inside the shared stroke; the alias keeps it alive.
    const std::shared_ptr<const InkStroke>& owner = stroke.shared();
    return {stroke.id(), std::shared_ptr<const Samples>(owner, &owner->samples), colorFloats(stroke->color),
            static_cast<float>(stroke->width)};
}

const Samples& MetalStrokeView::RenderStroke::sampleList() const {
    return samples ? *samples : emptySamples();
}

bool operator==(const MetalStrokeView::RenderStroke& a, const MetalStrokeView::RenderStroke& b) {
    if (a.id != b.id || a.color != b.color || a.baseWidth != b.baseWidth)
        return false;
    return a.samples == b.samples || a.sampleList() == b.sampleList();
}

// --- VertexBufferRing -----------------------------------------------------

std::optional<MetalStrokeView::VertexBufferRing::Acquired>
MetalStrokeView::VertexBufferRing::acquire(const void* bytes, std::size_t length, std::uint64_t version,
                                           const BufferAllocator& allocator, const BufferUploader& uploader) {
    std::lock_guard guard(lock_);
    for (int step = 0; step < slotCount; ++step) {
        const int index = (cursor_ + step) % slotCount;
        Slot& s = slots_[static_cast<std::size_t>(index)];
        if (s.isInFlight)
            continue;
        if (!s.buffer || s.capacityBytes < length) {
            const std::size_t capacity = std::max(minimumCapacity, std::max(length, 2 * s.capacityBytes));
            const std::optional<Buffer> grown = allocator ? allocator(capacity) : std::nullopt;
            if (!grown)
                return std::nullopt;
            if (s.buffer && bufferDiscarded)
                bufferDiscarded(*s.buffer);
            s.buffer = grown;
            s.capacityBytes = capacity;
            s.uploadedVersion.reset();
        }
        if (s.uploadedVersion != version) {
            if (uploader)
                uploader(*s.buffer, bytes, length);
            ++uploads_;
            s.uploadedVersion = version;
        }
        s.isInFlight = true;
        cursor_ = (index + 1) % slotCount;
        return Acquired{index, *s.buffer};
    }
    return std::nullopt;
}

void MetalStrokeView::VertexBufferRing::release(int index) {
    std::lock_guard guard(lock_);
    if (index >= 0 && index < slotCount)
        slots_[static_cast<std::size_t>(index)].isInFlight = false;
}

bool MetalStrokeView::VertexBufferRing::hasFreeSlot() const {
    std::lock_guard guard(lock_);
    return std::ranges::any_of(slots_, [](const Slot& s) { return !s.isInFlight; });
}

MetalStrokeView::VertexBufferRing::Slot MetalStrokeView::VertexBufferRing::slot(int index) const {
    std::lock_guard guard(lock_);
    return slots_.at(static_cast<std::size_t>(index));
}

int MetalStrokeView::VertexBufferRing::uploadCount() const {
    std::lock_guard guard(lock_);
    return uploads_;
}

void MetalStrokeView::VertexBufferRing::reset() {
    std::lock_guard guard(lock_);
    for (Slot& s : slots_) {
        if (s.buffer && bufferDiscarded)
            bufferDiscarded(*s.buffer);
        s = Slot{};
    }
    cursor_ = 0;
}

// --- strokes --------------------------------------------------------------

MetalStrokeView::MetalStrokeView() = default;

MetalStrokeView::~MetalStrokeView() = default;

void MetalStrokeView::setStrokes(const InkStrokeList& strokes) {
    latestStrokes.clear();
    latestStrokes.reserve(strokes.size());
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(strokes.size()));
    for (const SharedInkStroke& stroke : strokes) {
        latestStrokes.push_back(RenderStroke::from(stroke));
        ids.insert(stroke.id());
    }
    std::erase_if(selectedStrokeSnapshot, [&](const auto& entry) { return !ids.contains(entry.first); });
    refreshCommittedStrokes();
}

void MetalStrokeView::refreshCommittedStrokes() {
    std::vector<RenderStroke> next;
    next.reserve(latestStrokes.size());
    for (const RenderStroke& stroke : latestStrokes) {
        const auto snapshot = selectedStrokeSnapshot.find(stroke.id);
        next.push_back(snapshot == selectedStrokeSnapshot.end() ? stroke : snapshot->second);
    }
    if (next == committedStrokes)
        return;
    committedStrokes = std::move(next);
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(committedStrokes.size()));
    for (const RenderStroke& stroke : committedStrokes)
        ids.insert(stroke.id);
    std::erase_if(cachedStrokeGeometry, [&](const auto& entry) { return !ids.contains(entry.first); });
    committedGeometryNeedsRebuild = true;
    requestRedraw();
}

void MetalStrokeView::setSelectionTranslation(const QSet<QString>& strokeIDs, Point offsetWorld) {
    if (strokeIDs != translatedStrokeIDs) {
        std::erase_if(selectedStrokeSnapshot,
                      [&](const auto& entry) { return !strokeIDs.contains(entry.first); });
        for (const RenderStroke& stroke : committedStrokes) {
            if (strokeIDs.contains(stroke.id) && !selectedStrokeSnapshot.contains(stroke.id))
                selectedStrokeSnapshot.emplace(stroke.id, stroke);
        }
        refreshCommittedStrokes();
    }
    translatedStrokeIDs = strokeIDs;
    translationOffsetWorld = offsetWorld;
    requestRedraw();
}

void MetalStrokeView::beginLiveStroke(const InkColor& color, double width) {
    strokeColor = colorFloats(color);
    baseWidth = static_cast<float>(width);
    currentSamples.clear();
    liveGeometryNeedsRebuild = true;
}

void MetalStrokeView::appendLiveSample(const StrokeGeometry::Sample& sample) {
    currentSamples.push_back(sample);
    liveGeometryNeedsRebuild = true;
    requestRedraw();
}

void MetalStrokeView::finishLiveStroke() {
    currentSamples.clear();
    liveGeometryNeedsRebuild = true;
    requestRedraw();
}

void MetalStrokeView::setGeometryZoomScale(double zoom) {
    if (geometryZoomScale == zoom)
        return;
    geometryZoomScale = zoom;
    committedGeometryNeedsRebuild = true;
    liveGeometryNeedsRebuild = true;
    requestRedraw();
}

// --- geometry -------------------------------------------------------------

std::vector<MetalStrokeView::StrokeVertex> MetalStrokeView::tessellate(const Samples& samples, float width,
                                                                       const Color& color, double zoom) {
    std::vector<StrokeVertex> vertices;
    if (samples.size() < 2)
        return vertices;
    // Four view points between centre-line points at the geometry zoom.
    const float step = static_cast<float>(4.0 / std::max(0.0001, zoom));
    const std::vector<StrokeGeometry::StripPair> pairs =
        StrokeGeometry::expandToStrip(StrokeGeometry::densify(samples, width, step));
    vertices.reserve(pairs.size() * 2);
    for (const StrokeGeometry::StripPair& pair : pairs) {
        vertices.push_back({{pair.left.x, pair.left.y}, {0, 0}, {color[0], color[1], color[2], color[3]}});
        vertices.push_back({{pair.right.x, pair.right.y}, {0, 0}, {color[0], color[1], color[2], color[3]}});
    }
    return vertices;
}

void MetalStrokeView::rebuildLiveGeometryIfNeeded() {
    if (!liveGeometryNeedsRebuild)
        return;
    std::vector<StrokeVertex> vertices;
    if (currentSamples.size() > 1)
        vertices = tessellate(currentSamples, baseWidth, strokeColor, geometryZoomScale);
    if (vertices.size() > 1) {
        liveVertices = std::move(vertices);
        ++liveGeometryVersion;
    } else {
        liveVertices.clear();
    }
    liveGeometryNeedsRebuild = false;
}

void MetalStrokeView::rebuildCommittedGeometryIfNeeded() {
    if (!committedGeometryNeedsRebuild)
        return;
    std::vector<StrokeVertex> vertices;
    std::map<QString, CachedStrokeGeometry> cache;
    std::vector<DrawRange> ranges;
    std::vector<Rect> bounds;
    vertices.reserve(committedVertices.size());
    ranges.reserve(committedStrokes.size());
    for (const RenderStroke& stroke : committedStrokes) {
        const std::size_t start = vertices.size();
        const auto cached = cachedStrokeGeometry.find(stroke.id);
        if (cached != cachedStrokeGeometry.end() && cached->second.zoomScale == geometryZoomScale &&
            cached->second.stroke == stroke && cached->second.vertexEnd <= committedVertices.size()) {
            vertices.insert(
                vertices.end(),
                committedVertices.begin() + static_cast<std::ptrdiff_t>(cached->second.vertexStart),
                committedVertices.begin() + static_cast<std::ptrdiff_t>(cached->second.vertexEnd));
        } else {
            ++committedStrokeTessellationCount;
            const std::vector<StrokeVertex> fresh =
                tessellate(stroke.sampleList(), stroke.baseWidth, stroke.color, geometryZoomScale);
            vertices.insert(vertices.end(), fresh.begin(), fresh.end());
        }
        const std::size_t end = vertices.size();
        cache.insert_or_assign(stroke.id, CachedStrokeGeometry{stroke, geometryZoomScale, start, end});
        if (end - start >= 2) {
            ranges.push_back({stroke.id, static_cast<int>(start), static_cast<int>(end - start)});
            float minX = vertices[start].position[0], maxX = minX;
            float minY = vertices[start].position[1], maxY = minY;
            for (std::size_t i = start + 1; i < end; ++i) {
                minX = std::min(minX, vertices[i].position[0]);
                maxX = std::max(maxX, vertices[i].position[0]);
                minY = std::min(minY, vertices[i].position[1]);
                maxY = std::max(maxY, vertices[i].position[1]);
            }
            bounds.emplace_back(minX, minY, maxX - minX, maxY - minY);
        }
    }
    cachedStrokeGeometry = std::move(cache);
    if (!vertices.empty()) {
        committedVertices = std::move(vertices);
        committedDrawRanges = std::move(ranges);
        committedRangeBounds = std::move(bounds);
        ++committedGeometryVersion;
    } else {
        committedVertices.clear();
        committedDrawRanges.clear();
        committedRangeBounds.clear();
    }
    committedGeometryNeedsRebuild = false;
}

// --- frame ----------------------------------------------------------------

MetalStrokeView::FramePlan MetalStrokeView::prepareFrame(std::optional<QSizeF> viewSize) {
    FramePlan plan;
    plan.panOffset = panOffset;
    plan.zoom = static_cast<float>(std::max(0.0001, zoomScale));

    rebuildCommittedGeometryIfNeeded();
    const bool committedSlotFree = committedVertexBuffers->hasFreeSlot();
    if (!committedVertices.empty()) {
        plan.committed = committedVertexBuffers->acquire(
            committedVertices.data(), committedVertices.size() * sizeof(StrokeVertex),
            committedGeometryVersion, committedBufferAllocator, bufferUploader);
        if (plan.committed) {
            const Point shifted = translationOffsetWorld * zoomScale + panOffset;
            const double zoom = std::max(0.0001, zoomScale);
            for (std::size_t i = 0; i < committedDrawRanges.size(); ++i) {
                const DrawRange& range = committedDrawRanges[i];
                const Point offset = translatedStrokeIDs.contains(range.strokeID) ? shifted : panOffset;
                if (viewSize && i < committedRangeBounds.size()) {
                    // The range's box in view points, against the view.
                    const Rect& box = committedRangeBounds[i];
                    const double left = box.origin.x * zoom + offset.x;
                    const double top = box.origin.y * zoom + offset.y;
                    const double right = left + box.size.width * zoom;
                    const double bottom = top + box.size.height * zoom;
                    if (right < 0 || bottom < 0 || left > viewSize->width() || top > viewSize->height())
                        continue;
                }
                if (plan.committedBatches.empty() || plan.committedBatches.back().offset != offset)
                    plan.committedBatches.push_back({offset, {}, {}});
                plan.committedBatches.back().firsts.push_back(range.vertexStart);
                plan.committedBatches.back().counts.push_back(range.vertexCount);
            }
        }
    }

    rebuildLiveGeometryIfNeeded();
    const bool liveSlotFree = liveVertexBuffers->hasFreeSlot();
    if (!liveVertices.empty()) {
        plan.live =
            liveVertexBuffers->acquire(liveVertices.data(), liveVertices.size() * sizeof(StrokeVertex),
                                       liveGeometryVersion, liveBufferAllocator, bufferUploader);
        if (plan.live && liveVertices.size() > 1)
            plan.liveVertexCount = static_cast<int>(liveVertices.size());
    }

    plan.needsRedraw = (!committedVertices.empty() && !plan.committed && !committedSlotFree) ||
                       (!liveVertices.empty() && !plan.live && !liveSlotFree);
    return plan;
}

void MetalStrokeView::finishFrame(const FramePlan& plan) {
    if (plan.committed)
        committedVertexBuffers->release(plan.committed->slot);
    if (plan.live)
        liveVertexBuffers->release(plan.live->slot);
    if (plan.needsRedraw)
        requestRedraw();
}

void MetalStrokeView::configurePipeline(QOpenGLContext* context) {
    releaseGL();
    if (context == nullptr || !context->isValid())
        return;
    context_ = context;
    auto program = std::make_unique<QOpenGLShaderProgram>();
    program->setObjectName(QStringLiteral("strokeVertex/strokeFragment"));
    const QByteArray header = glslHeader(*context);
    // A program that does not build leaves the view blank.
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, header + strokeVertexSource) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, header + strokeFragmentSource) ||
        !program->link())
        return;
    program_ = std::move(program);
    vao_ = std::make_unique<QOpenGLVertexArrayObject>();
    vao_->create();
    if (!context->isOpenGLES())
        multiDrawArrays_ = reinterpret_cast<MultiDrawArrays>(context->getProcAddress("glMultiDrawArrays"));

    QOpenGLExtraFunctions* gl = context->extraFunctions();
    const BufferAllocator allocate = [gl](std::size_t length) -> std::optional<Buffer> {
        GLuint buffer = 0;
        gl->glGenBuffers(1, &buffer);
        if (buffer == 0)
            return std::nullopt;
        gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(length), nullptr, GL_DYNAMIC_DRAW);
        const bool ok = gl->glGetError() == GL_NO_ERROR;
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (!ok) {
            gl->glDeleteBuffers(1, &buffer);
            return std::nullopt;
        }
        return buffer;
    };
    if (!committedBufferAllocator)
        committedBufferAllocator = allocate;
    if (!liveBufferAllocator)
        liveBufferAllocator = allocate;
    bufferUploader = [gl](Buffer buffer, const void* bytes, std::size_t length) {
        gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl->glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(length), bytes);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    };
    const auto discard = [gl](Buffer buffer) { gl->glDeleteBuffers(1, &buffer); };
    committedVertexBuffers->bufferDiscarded = discard;
    liveVertexBuffers->bufferDiscarded = discard;
    committedGeometryNeedsRebuild = true;
    liveGeometryNeedsRebuild = true;
}

void MetalStrokeView::releaseGL() {
    // GL objects can only be deleted in their own context; without it they
    // went with the context.
    const bool current = context_ != nullptr && QOpenGLContext::currentContext() == context_;
    if (current) {
        for (PendingFrame& frame : pendingFrames_)
            context_->extraFunctions()->glDeleteSync(static_cast<GLsync>(frame.fence));
    } else {
        committedVertexBuffers->bufferDiscarded = nullptr;
        liveVertexBuffers->bufferDiscarded = nullptr;
    }
    pendingFrames_.clear();
    committedVertexBuffers->reset();
    liveVertexBuffers->reset();
    committedVertexBuffers->bufferDiscarded = nullptr;
    liveVertexBuffers->bufferDiscarded = nullptr;
    if (vao_ && current)
        vao_->destroy();
    vao_.reset();
    program_.reset();
    multiDrawArrays_ = nullptr;
    if (context_ != nullptr) {
        committedBufferAllocator = nullptr;
        liveBufferAllocator = nullptr;
        bufferUploader = nullptr;
        // Whatever the old buffers held must be uploaded again.
        committedGeometryNeedsRebuild = true;
        liveGeometryNeedsRebuild = true;
    }
    context_ = nullptr;
}

void MetalStrokeView::draw(QSizeF viewSize) {
    if (!program_ || context_ == nullptr)
        return;
    completeFrames();
    const FramePlan plan = prepareFrame(viewSize);
    encode(plan, viewSize);
    PendingFrame pending;
    if (plan.committed)
        pending.committedSlot = plan.committed->slot;
    if (plan.live)
        pending.liveSlot = plan.live->slot;
    pending.needsRedraw = plan.needsRedraw;
    if (pending.committedSlot || pending.liveSlot || pending.needsRedraw)
        pending.fence = context_->extraFunctions()->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (pending.fence != nullptr)
        pendingFrames_.push_back(pending);
    else if (pending.committedSlot || pending.liveSlot || pending.needsRedraw)
        finishFrame(plan); // no fence: count the frame as done at once
}

bool MetalStrokeView::completeFrames() {
    if (context_ == nullptr || QOpenGLContext::currentContext() != context_)
        return !pendingFrames_.empty();
    QOpenGLExtraFunctions* gl = context_->extraFunctions();
    bool redraw = false;
    while (!pendingFrames_.empty()) {
        PendingFrame& frame = pendingFrames_.front();
        const GLenum state =
            gl->glClientWaitSync(static_cast<GLsync>(frame.fence), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED && state != GL_WAIT_FAILED)
            break;
        gl->glDeleteSync(static_cast<GLsync>(frame.fence));
        if (frame.committedSlot)
            committedVertexBuffers->release(*frame.committedSlot);
        if (frame.liveSlot)
            liveVertexBuffers->release(*frame.liveSlot);
        redraw = redraw || frame.needsRedraw;
        pendingFrames_.pop_front();
    }
    if (redraw)
        requestRedraw();
    return !pendingFrames_.empty();
}

void MetalStrokeView::encode(const FramePlan& plan, QSizeF viewSize) {
    if (!plan.committed && !plan.live)
        return;
    QOpenGLExtraFunctions* gl = context_->extraFunctions();
    gl->glEnable(GL_BLEND);
    gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program_->bind();
    vao_->bind();
    program_->setUniformValue("viewportSize", QVector2D(static_cast<float>(viewSize.width()),
                                                        static_cast<float>(viewSize.height())));
    program_->setUniformValue("zoom", plan.zoom);
    const int offsetLocation = program_->uniformLocation("offset");
    const auto setOffset = [&](Point offset) {
        program_->setUniformValue(offsetLocation,
                                  QVector2D(static_cast<float>(offset.x), static_cast<float>(offset.y)));
    };
    const auto bindVertices = [&](Buffer buffer) {
        gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl->glEnableVertexAttribArray(0);
        gl->glEnableVertexAttribArray(1);
        gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(StrokeVertex),
                                  reinterpret_cast<const void*>(offsetof(StrokeVertex, position)));
        gl->glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(StrokeVertex),
                                  reinterpret_cast<const void*>(offsetof(StrokeVertex, color)));
    };
    if (plan.committed) {
        bindVertices(plan.committed->buffer);
        for (const FramePlan::Batch& batch : plan.committedBatches) {
            setOffset(batch.offset);
            if (multiDrawArrays_ != nullptr) {
                multiDrawArrays_(GL_TRIANGLE_STRIP, batch.firsts.data(), batch.counts.data(),
                                 static_cast<int>(batch.firsts.size()));
            } else {
                for (std::size_t i = 0; i < batch.firsts.size(); ++i)
                    gl->glDrawArrays(GL_TRIANGLE_STRIP, batch.firsts[i], batch.counts[i]);
            }
        }
    }
    setOffset(plan.panOffset);
    if (plan.live && plan.liveVertexCount > 1) {
        bindVertices(plan.live->buffer);
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, plan.liveVertexCount);
    }
    gl->glDisableVertexAttribArray(0);
    gl->glDisableVertexAttribArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    vao_->release();
    program_->release();
    gl->glDisable(GL_BLEND);
}

} // namespace vorn
