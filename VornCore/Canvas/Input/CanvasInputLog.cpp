#include "VornCore/Canvas/Input/CanvasInputLog.h"

#include "VornCore/Base/Log.h"

#include <atomic>

namespace vorn::CanvasInputLog {

namespace {

const Log::Category& holdLog() {
    static const Log::Category c(subsystem, "hold");
    return c;
}
const Log::Category& transitionLog() {
    static const Log::Category c(subsystem, "transition");
    return c;
}
const Log::Category& perfLog() {
    static const Log::Category c(subsystem, "perf");
    return c;
}

std::atomic<std::uint64_t> nextSignpostID{1};

} // namespace

std::string_view rawValue(PerfPhase p) {
    return p == PerfPhase::hitTest ? "hitTest" : "reduce";
}

std::optional<PerfPhase> perfPhaseFromRawValue(std::string_view raw) {
    if (raw == "hitTest")
        return PerfPhase::hitTest;
    if (raw == "reduce")
        return PerfPhase::reduce;
    return std::nullopt;
}

bool isQuiet(const CanvasInputEvent& event, const CanvasInputState& from, const CanvasInputState& to,
             std::span<const CanvasInputEffect> effects) {
    using E = CanvasInputEvent;
    const bool move = event.is<E::PencilMoved>() || event.is<E::FingerMoved>() ||
                      event.is<E::PointerMoved>() || event.is<E::DropSessionMoved>();
    return move && effects.empty() && from == to;
}

std::string transitionLine(const CanvasInputEvent& event, const CanvasInputState& from,
                           const CanvasInputState& to, std::span<const CanvasInputEffect> effects) {
    std::string line;
    line += caseName(event);
    line += " | ";
    line += caseName(from);
    line += " -> ";
    line += caseName(to);
    if (!effects.empty()) {
        line += " | ";
        for (std::size_t i = 0; i < effects.size(); ++i) {
            if (i)
                line += ", ";
            line += caseName(effects[i]);
        }
    }
    return line;
}

void transition(const CanvasInputEvent& event, const CanvasInputState& from, const CanvasInputState& to,
                std::span<const CanvasInputEffect> effects) {
    if (isQuiet(event, from, to, effects)) {
        if (!transitionLog().isDebugEnabled())
            return;
        transitionLog().debug(transitionLine(event, from, to, effects));
        return;
    }
    transitionLog().notice(transitionLine(event, from, to, effects));
}

void hold(std::string_view text) {
    holdLog().notice(text);
}

std::uint64_t beginSignpost(PerfPhase phase) {
    const std::uint64_t id = nextSignpostID.fetch_add(1, std::memory_order_relaxed);
    if (perfLog().isDebugEnabled())
        perfLog().debug("canvasInput begin " + std::to_string(id) + " " + std::string(rawValue(phase)));
    return id;
}

void endSignpost(std::uint64_t id, PerfPhase phase) {
    if (perfLog().isDebugEnabled())
        perfLog().debug("canvasInput end " + std::to_string(id) + " " + std::string(rawValue(phase)));
}

} // namespace vorn::CanvasInputLog
