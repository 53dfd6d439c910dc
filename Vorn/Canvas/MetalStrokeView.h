#pragma once

// The ink layer of the canvas: every stored stroke and the stroke being
// drawn, drawn with the GL program "strokeVertex"/"strokeFragment".
//
// Geometry is built on the CPU as triangle strips in world points (one strip
// per stroke, see StrokeGeometry); the GPU only scales by the zoom and
// shifts by the pan. Each committed stroke's strip is cached and reused until
// the stroke or the geometry zoom changes; the geometry zoom moves only when
// the viewport settles, so panning and a running zoom gesture re-tessellate
// nothing. All committed strips share one vertex buffer, the live stroke has
// its own, and each buffer is recycled through a ring of three slots that a
// frame still on the GPU never touches. Strokes being dragged as a selection
// are drawn from a snapshot of their geometry shifted by a translation.
//
// The view is not a widget: the layer stack (MetalCanvasLayerStack) owns it,
// initialises it inside its GL context and calls draw() from its paint pass.
// Everything else only marks geometry and asks for a redraw through
// `requestRedraw`; the geometry itself is rebuilt lazily inside the frame.
//
// The frame is split in two: prepareFrame() rebuilds geometry, acquires ring
// slots and says what to draw (no GL calls beyond the allocator and uploader
// callbacks), encode() issues the GL calls. completeFrames() releases the
// slots of frames the GPU has finished. GUI thread only; the rings carry
// their own locks so that the release may come from elsewhere.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Ink/InkStroke.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <QSet>
#include <QSize>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QOpenGLContext;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace vorn {

class MetalStrokeView {
public:
    using Color = std::array<float, 4>; // r, g, b, a; straight alpha

    // The vertex format shared with "strokeVertex": 32 bytes.
    //   bytes 0-7   position  x, y (float) in world points
    //   bytes 8-15  padding
    //   bytes 16-31 color     r, g, b, a (float), not premultiplied
    struct StrokeVertex {
        float position[2];
        float padding[2];
        float color[4];
    };
    static_assert(sizeof(StrokeVertex) == 32);

    // A stroke as the view keeps it. The samples are shared with the stroke
    // it was made from; equality compares identifier, samples (element by
    // element, unless both share one list), colour and base width.
    struct RenderStroke {
        QString id;
        std::shared_ptr<const std::vector<StrokeGeometry::Sample>> samples;
        Color color{0, 0, 0, 1};
        float baseWidth = 0;

        static RenderStroke from(const InkStroke& stroke);
        static RenderStroke from(const SharedInkStroke& stroke);
        const std::vector<StrokeGeometry::Sample>& sampleList() const;
        friend bool operator==(const RenderStroke& a, const RenderStroke& b);
    };

    struct CachedStrokeGeometry {
        RenderStroke stroke;
        double zoomScale = 1;
        std::size_t vertexStart = 0; // half-open range into committedVertices
        std::size_t vertexEnd = 0;
    };

    struct DrawRange {
        QString strokeID;
        int vertexStart = 0;
        int vertexCount = 0;
        friend bool operator==(const DrawRange&, const DrawRange&) = default;
    };

    // GL buffer names stand in for the device's buffers.
    using Buffer = unsigned int;
    // (byte length) → a buffer of at least that size, or nothing when the
    // allocation failed.
    using BufferAllocator = std::function<std::optional<Buffer>(std::size_t byteLength)>;
    // Copies `length` bytes into the buffer.
    using BufferUploader = std::function<void(Buffer, const void* bytes, std::size_t length)>;

    // Three vertex buffers used in turn. A slot is in flight from its
    // acquisition in a frame until that frame has finished on the GPU; it is
    // never written meanwhile. `lock` guards the slots and the cursor.
    class VertexBufferRing {
    public:
        static constexpr int slotCount = 3;
        static constexpr std::size_t minimumCapacity = 4096;

        struct Slot {
            std::optional<Buffer> buffer;
            std::size_t capacityBytes = 0;
            std::optional<std::uint64_t> uploadedVersion;
            bool isInFlight = false;
        };
        struct Acquired {
            int slot = 0;
            Buffer buffer = 0;
        };

        // The first free slot from the cursor on: grown when too small (to
        // at least twice its old capacity, never below 4096 bytes), the bytes
        // copied when it holds another version, then marked in flight.
        // Nothing when every slot is in flight or the allocation failed.
        std::optional<Acquired> acquire(const void* bytes, std::size_t length, std::uint64_t version,
                                        const BufferAllocator& allocator, const BufferUploader& uploader);
        void release(int slot);

        bool hasFreeSlot() const;
        Slot slot(int index) const;
        // Copies into slot buffers since creation.
        int uploadCount() const;
        // Called with a buffer a slot no longer holds (replaced by a larger one).
        std::function<void(Buffer)> bufferDiscarded;
        // Forgets every buffer (their context is gone); each is reported as discarded.
        void reset();

    private:
        mutable std::mutex lock_;
        std::array<Slot, slotCount> slots_{};
        int cursor_ = 0;
        int uploads_ = 0;
    };

    // What one frame draws: the acquired slots, the committed draw calls in
    // order (consecutive ranges with the same offset grouped), and whether a
    // non-empty layer was skipped for want of a free slot.
    struct FramePlan {
        struct Batch {
            Point offset; // view points: the pan, or the pan plus the zoomed translation
            std::vector<int> firsts;
            std::vector<int> counts;
        };
        std::optional<VertexBufferRing::Acquired> committed;
        std::vector<Batch> committedBatches;
        std::optional<VertexBufferRing::Acquired> live;
        int liveVertexCount = 0;
        Point panOffset;
        float zoom = 1;
        bool needsRedraw = false;
    };

    MetalStrokeView();
    ~MetalStrokeView();
    MetalStrokeView(const MetalStrokeView&) = delete;
    MetalStrokeView& operator=(const MetalStrokeView&) = delete;

    // The renderInk target: the strokes to draw, in drawing order.
    void setStrokes(const InkStrokeList& strokes);
    // Draws the listed strokes from their pre-drag geometry shifted by the
    // world offset, whatever setStrokes later delivers for them, until the
    // set changes; an empty set drops every snapshot.
    void setSelectionTranslation(const QSet<QString>& strokeIDs, Point offsetWorld);

    void beginLiveStroke(const InkColor& color, double width);
    void appendLiveSample(const StrokeGeometry::Sample& sample);
    void finishLiveStroke();

    // The settle target: a new geometry zoom marks both layers for rebuild.
    void setGeometryZoomScale(double zoomScale);

    // GL side, inside the owner's current context. configurePipeline builds
    // the program and installs GL allocators and uploaders; without a context
    // or when the program fails the view draws nothing.
    void configurePipeline(QOpenGLContext* context);
    // The frame: prepares, encodes and records the frame for completion.
    // `viewSize` is the drawable area in view points.
    void draw(QSizeF viewSize);
    // Releases the slots of every frame the GPU has finished; asks for a
    // redraw when such a frame had to skip a layer. Answers whether frames
    // are still pending.
    bool completeFrames();
    // Drops every GL object; call with the old context current.
    void releaseGL();
    bool hasPipeline() const { return program_ != nullptr; }

    // With a view size, ranges that lie wholly outside the view are left out
    // of the batches (they would draw nothing); without one every range is drawn.
    FramePlan prepareFrame(std::optional<QSizeF> viewSize = std::nullopt);
    void finishFrame(const FramePlan& plan);

    static std::vector<StrokeVertex> tessellate(const std::vector<StrokeGeometry::Sample>& samples,
                                                float baseWidth, const Color& color,
                                                double geometryZoomScale);

    // Asked for whenever something visible changed; the owner schedules a paint.
    std::function<void()> requestRedraw = [] {};

    float baseWidth = 5;
    Color strokeColor{0, 0, 0, 1};
    double zoomScale = 1;
    Point panOffset;
    double geometryZoomScale = 1;

    std::vector<StrokeGeometry::Sample> currentSamples;
    std::vector<RenderStroke> committedStrokes;
    std::vector<RenderStroke> latestStrokes;
    std::map<QString, RenderStroke> selectedStrokeSnapshot;
    QSet<QString> translatedStrokeIDs;
    Point translationOffsetWorld;

    std::map<QString, CachedStrokeGeometry> cachedStrokeGeometry;
    std::shared_ptr<VertexBufferRing> committedVertexBuffers = std::make_shared<VertexBufferRing>();
    std::vector<StrokeVertex> committedVertices;
    std::uint64_t committedGeometryVersion = 0;
    std::vector<DrawRange> committedDrawRanges;
    // The world box of each draw range's vertices, parallel to committedDrawRanges.
    std::vector<Rect> committedRangeBounds;
    bool committedGeometryNeedsRebuild = true;
    int committedStrokeTessellationCount = 0;
    BufferAllocator committedBufferAllocator;

    std::shared_ptr<VertexBufferRing> liveVertexBuffers = std::make_shared<VertexBufferRing>();
    std::vector<StrokeVertex> liveVertices;
    std::uint64_t liveGeometryVersion = 0;
    bool liveGeometryNeedsRebuild = true;
    BufferAllocator liveBufferAllocator;

    BufferUploader bufferUploader;

    void rebuildCommittedGeometryIfNeeded();
    void rebuildLiveGeometryIfNeeded();
    void refreshCommittedStrokes();

private:
    void encode(const FramePlan& plan, QSizeF viewSize);

    struct PendingFrame {
        std::optional<int> committedSlot;
        std::optional<int> liveSlot;
        bool needsRedraw = false;
        void* fence = nullptr; // GLsync
    };

    QOpenGLContext* context_ = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unique_ptr<QOpenGLVertexArrayObject> vao_;
    using MultiDrawArrays = void (*)(unsigned int, const int*, const int*, int);
    MultiDrawArrays multiDrawArrays_ = nullptr;
    std::deque<PendingFrame> pendingFrames_;
};

} // namespace vorn
