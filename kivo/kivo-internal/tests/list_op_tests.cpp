// Merging of list operation spans: delete spans, delete spans with ids and
// stored list contents.
#include "kivo-internal/op/content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace kivo {
namespace {

std::int64_t sat32(std::int64_t v) {
    return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
}

bool single(const DeleteSpan& s) {
    return s.signed_len == 1 || s.signed_len == -1;
}

// The merge rule for spans with ids, row by row.
bool model_mergable(const DeleteSpanWithId& a, const DeleteSpanWithId& b) {
    if (a.id_start.peer != b.id_start.peer) {
        return false;
    }
    const std::int64_t ac = a.id_start.counter;
    const std::int64_t bc = b.id_start.counter;
    const std::int64_t b_atoms = std::abs(b.span.signed_len);
    const bool b_forward_ok = b.span.signed_len > 0 || single(b.span);
    const bool b_backward_ok = b.span.signed_len <= 0 || single(b.span);
    if (!single(a.span)) {
        if (a.span.signed_len > 0) {
            return b.span.pos == a.span.pos && b_forward_ok && bc == sat32(ac + a.span.signed_len);
        }
        return b.span.pos == a.span.pos + a.span.signed_len && b_backward_ok && ac == sat32(bc + b_atoms);
    }
    if (b.span.pos == a.span.pos && b_forward_ok && bc == sat32(ac + 1)) {
        return true;
    }
    return b.span.pos == a.span.pos - 1 && b_backward_ok && ac == sat32(bc + b_atoms);
}

TEST(ListOpSpans, PartEdgeCases) {
    DeleteSpan fwd{3, 1};
    ASSERT_TRUE(fwd.is_mergable(DeleteSpan{3, 1}));
    fwd.merge(DeleteSpan{3, 1});
    EXPECT_EQ(fwd, (DeleteSpan{3, 2}));
    DeleteSpan back{3, 1};
    ASSERT_TRUE(back.is_mergable(DeleteSpan{2, 1}));
    back.merge(DeleteSpan{2, 1});
    EXPECT_EQ(back, (DeleteSpan{3, -2}));
    EXPECT_FALSE((DeleteSpan{3, 2}).is_mergable(DeleteSpan{3, -2}));
    DeleteSpan z{5, 0};
    EXPECT_TRUE(z.is_mergable(DeleteSpan{5, -2})); // zero counts as backward
    EXPECT_FALSE(z.is_mergable(DeleteSpan{5, 2}));

    const DeleteSpanWithId a{ID(1, 10), DeleteSpan{3, 2}};
    EXPECT_TRUE(a.is_mergable(DeleteSpanWithId{ID(1, 12), DeleteSpan{3, 1}}));
    EXPECT_FALSE(a.is_mergable(DeleteSpanWithId{ID(1, 11), DeleteSpan{3, 1}}));
    DeleteSpanWithId m = a;
    m.merge(DeleteSpanWithId{ID(1, 12), DeleteSpan{3, 1}});
    EXPECT_EQ(m, (DeleteSpanWithId{ID(1, 10), DeleteSpan{3, 3}}));

    InnerListOp i1{InnerListOp::Insert{SliceRange{4, 6}, 0}};
    const InnerListOp i2{InnerListOp::Insert{SliceRange{6, 9}, 2}};
    ASSERT_TRUE(i1.is_mergable(i2));
    i1.merge(i2);
    EXPECT_EQ(i1, (InnerListOp{InnerListOp::Insert{SliceRange{4, 9}, 0}}));
    InnerListOp p1{InnerListOp::Insert{SliceRange::new_unknown(2), 5}};
    const InnerListOp p2{InnerListOp::Insert{SliceRange::new_unknown(3), 7}};
    ASSERT_TRUE(p1.is_mergable(p2));
    p1.merge(p2);
    EXPECT_EQ(p1.content_len(), 5u);
    EXPECT_TRUE(std::get<InnerListOp::Insert>(p1.v).slice.is_unknown());
    EXPECT_FALSE(i1.is_mergable(InnerListOp{InnerListOp::Insert{SliceRange{9, 10}, 4}}));

    // Deletes keep the smaller counter.
    InnerListOp d1 = InnerListOp::new_del(ID(2, 7), 5, -1);
    const InnerListOp d2 = InnerListOp::new_del(ID(2, 6), 4, -1);
    ASSERT_TRUE(d1.is_mergable(d2));
    d1.merge(d2);
    EXPECT_EQ(std::get<InnerListOp::Delete>(d1.v).span, (DeleteSpanWithId{ID(2, 6), DeleteSpan{5, -2}}));
}

// Every small pair of spans, and counters at the 32-bit limits.
TEST(ListOpSpans, SpanWithIdMergeMatchesRuleTable) {
    const std::vector<std::int32_t> counters = {0,
                                                1,
                                                2,
                                                3,
                                                5,
                                                std::numeric_limits<std::int32_t>::max() - 1,
                                                std::numeric_limits<std::int32_t>::max()};
    for (std::int64_t ap = 2; ap <= 5; ++ap) {
        for (std::int64_t al = -3; al <= 3; ++al) {
            for (std::int64_t bp = 0; bp <= 6; ++bp) {
                for (std::int64_t bl = -3; bl <= 3; ++bl) {
                    for (std::int32_t ac : counters) {
                        for (std::int32_t bc : counters) {
                            const DeleteSpanWithId a{ID(1, ac), DeleteSpan{ap, al}};
                            const DeleteSpanWithId b{ID(1, bc), DeleteSpan{bp, bl}};
                            ASSERT_EQ(a.is_mergable(b), model_mergable(a, b))
                                << "a=(" << ap << "," << al << ")@" << ac << " b=(" << bp << "," << bl << ")@"
                                << bc;
                        }
                    }
                }
            }
        }
    }
    EXPECT_FALSE((DeleteSpanWithId{ID(1, 0), DeleteSpan{3, 1}})
                     .is_mergable(DeleteSpanWithId{ID(2, 1), DeleteSpan{3, 1}}));
}

} // namespace
} // namespace kivo
