#pragma once

// Diagnostics of canvas input, under the log subsystem "com.vorn.canvas.input":
//   "transition"  one line per reduced event:
//                 "<event> | <state before> -> <state after>[ | <effect>, <effect>...]"
//                 (case names only). Unchanged move events without effects are
//                 debug lines, and nothing is built unless debug is on.
//   "hold"        free-form lines about finger holds and the modifier hold.
//   "perf"        signpost intervals named "canvasInput", written as debug
//                 lines "canvasInput begin <id> <phase>" and
//                 "canvasInput end <id> <phase>".
// Thread-safe; write-only.

#include "VornCore/Canvas/Input/CanvasInputEffect.h"
#include "VornCore/Canvas/Input/CanvasInputEvent.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::CanvasInputLog {

inline constexpr std::string_view subsystem = "com.vorn.canvas.input";

enum class PerfPhase { hitTest, reduce };
std::string_view rawValue(PerfPhase p);
std::optional<PerfPhase> perfPhaseFromRawValue(std::string_view raw);

void transition(const CanvasInputEvent& event, const CanvasInputState& from, const CanvasInputState& to,
                std::span<const CanvasInputEffect> effects);

// The transition line without the level decision (for tests and callers
// that log elsewhere).
std::string transitionLine(const CanvasInputEvent& event, const CanvasInputState& from,
                           const CanvasInputState& to, std::span<const CanvasInputEffect> effects);

// Unchanged move events without effects are logged at debug level.
bool isQuiet(const CanvasInputEvent& event, const CanvasInputState& from, const CanvasInputState& to,
             std::span<const CanvasInputEffect> effects);

void hold(std::string_view text);

std::uint64_t beginSignpost(PerfPhase phase);
void endSignpost(std::uint64_t id, PerfPhase phase);

// Runs body once inside one signpost interval and returns its result.
template <class Body>
decltype(auto) measuring(PerfPhase phase, Body&& body) {
    struct Interval {
        std::uint64_t id;
        PerfPhase phase;
        ~Interval() { endSignpost(id, phase); }
    } interval{beginSignpost(phase), phase};
    return std::forward<Body>(body)();
}

} // namespace vorn::CanvasInputLog
