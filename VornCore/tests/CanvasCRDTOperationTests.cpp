// The canvas CRDT operation value: case order, payloads, equality, printing.

#include "VornCore/CRDT/CanvasCRDTOperation.h"

#include <gtest/gtest.h>
#include <sstream>

namespace vorn {
namespace {

using Op = CanvasCRDTOperation;

TEST(CanvasCRDTOperationTests, CasesKeepTheirOrderAndPayloads) {
    const QUuid id = QUuid::createUuid();
    NoteNode node;
    node.id = id;
    const Op operations[] = {
        Op::nodeUpsert(node),
        Op::nodeDelete(id),
        Op::linkUpsert(Link{}),
        Op::linkDelete(id),
        Op::diagramPrimitiveUpsert(DiagramPrimitive{}),
        Op::diagramPrimitiveDelete(id),
        Op::viewportSet(2, Size{3, 4}),
        Op::strokeUpsert(QStringLiteral("s"), StrokePayload{}, 3),
        Op::strokeDelete(QStringLiteral("s")),
        Op::excerptUpsert(Excerpt{}),
        Op::excerptDelete(id),
        Op::markUpsert(Mark{}),
        Op::markDelete(id),
        Op::markMembershipSet(QStringLiteral("s"), id),
        Op::markMembershipClear(QStringLiteral("s")),
        Op::markInterpretationUpsert(id, MarkInterpretation{}),
        Op::markInterpretationDelete(id),
    };
    const char* names[] = {"nodeUpsert",
                           "nodeDelete",
                           "linkUpsert",
                           "linkDelete",
                           "diagramPrimitiveUpsert",
                           "diagramPrimitiveDelete",
                           "viewportSet",
                           "strokeUpsert",
                           "strokeDelete",
                           "excerptUpsert",
                           "excerptDelete",
                           "markUpsert",
                           "markDelete",
                           "markMembershipSet",
                           "markMembershipClear",
                           "markInterpretationUpsert",
                           "markInterpretationDelete"};
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(operations[i].kind()), i);
        EXPECT_EQ(caseName(operations[i].kind()), names[i]);
        EXPECT_EQ(operations[i], operations[i]);
        EXPECT_EQ(operations[i].isStrokeOperation(), i == 7 || i == 8);
    }
    EXPECT_EQ(operations[1], Op::nodeDelete(id));
    EXPECT_NE(operations[1], Op::nodeDelete(QUuid::createUuid()));
    EXPECT_NE(operations[1], operations[3]); // same identifier, other case
    ASSERT_NE(operations[7].as<Op::StrokeUpsert>(), nullptr);
    EXPECT_EQ(operations[7].as<Op::StrokeUpsert>()->orderIndex, 3);
    EXPECT_EQ(operations[7].as<Op::StrokeDelete>(), nullptr);
    ASSERT_NE(operations[6].as<Op::ViewportSet>(), nullptr);
    EXPECT_EQ(operations[6].as<Op::ViewportSet>()->panOffset, (Size{3, 4}));
}

TEST(CanvasCRDTOperationTests, PrintsCaseAndSubject) {
    const QUuid id = QUuid::fromString(QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}"));
    std::ostringstream out;
    out << Op::nodeDelete(id) << ' ' << Op::strokeDelete(QStringLiteral("s1"));
    EXPECT_EQ(out.str(), "nodeDelete(12345678-9ABC-DEF0-1234-56789ABCDEF0) strokeDelete(s1)");
}

} // namespace
} // namespace vorn
