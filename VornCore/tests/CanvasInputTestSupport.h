#pragma once

// Shared helpers of the canvas input tests: fixed identifiers, contexts and a
// table runner for (state, event, context) -> (state, effects) rows.

#include "VornCore/Canvas/Input/CanvasInputMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::inputtest {

namespace S = ::vorn;
using St = CanvasInputState;
using HT = CanvasInputHitTarget;
using Out = CanvasInputMachine::Output;
namespace Ev = CanvasInputEvents;
namespace Fx = CanvasInputEffects;

inline QUuid uuid(int n) {
    return QUuid(QString("00000000-0000-0000-0000-%1").arg(n, 12, 10, QChar('0')));
}
inline const QUuid A = uuid(1), B = uuid(2), C = uuid(3), L = uuid(4), M = uuid(5), P = uuid(6), X = uuid(7);

inline CanvasInputContext ctx(DrawingTool tool = DrawingTool::cursor, bool desktop = true) {
    CanvasInputContext c;
    c.activeTool = tool;
    c.isMacCatalyst = desktop;
    c.penColorHex = "#112233";
    return c;
}

template <class F>
CanvasInputContext with(CanvasInputContext c, F&& f) {
    f(c);
    return c;
}

struct Row {
    std::string name;
    CanvasInputState state;
    CanvasInputEvent event;
    CanvasInputContext context;
    Out expected;
};

inline void runRows(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CanvasInputMachine::reduce(row.state, row.event, row.context), row.expected);
    }
}

inline Out idle(std::vector<CanvasInputEffect> e = {}) {
    return Out(St::idle(), std::move(e));
}
inline Out same(const CanvasInputState& s) {
    return Out(s, {});
}

inline PendingInteraction pending(PrimaryInputSource s, Point a, CanvasInputHitTarget t,
                                  bool dismisses = false) {
    return PendingInteraction{s, a, std::move(t), dismisses};
}

} // namespace vorn::inputtest
