// The Mermaid dump of the change graph: nodes from break points, edges
// drawn to the node that holds each target, and the exact text form.

#include "kivo-internal/dag/mermaid.h"

#include <gtest/gtest.h>

namespace kivo::mermaid {
namespace {

TEST(Mermaid, NodesEdgesAndText) {
    BreakPoints in;
    in.break_points[7] = {9, 0, 5};
    in.break_points[3] = {0};
    in.links[ID(3, 0)] = {ID(7, 7), ID(7, 5), ID(8, 1)};
    const MermaidOutput out = break_points_to_output(in);
    EXPECT_EQ(out.nodes.at(7), (std::vector<NodeSpan>{{7, 0, 5}, {7, 5, 9}}));
    EXPECT_TRUE(out.nodes.at(3).empty()) << "a single break point makes no node";
    // 7 is drawn to node 5, 5 stays 5; peer 8 has no break points: left out.
    EXPECT_EQ(out.edges.at(ID(3, 0)), (std::vector<ID>{ID(7, 5), ID(7, 5)}));
    EXPECT_EQ(to_str(out), "flowchart RL\n"
                           "    subgraph peer3\n"
                           "    \n"
                           "    end\n"
                           "    \n"
                           "    subgraph peer7\n"
                           "    7-5(\"c7: [5, 9)\") --> 7-0(\"c7: [0, 5)\")\n"
                           "    end\n"
                           "    \n"
                           "    3-0 --> 7-5\n"
                           "    3-0 --> 7-5\n"
                           "    ");
    EXPECT_EQ(to_str(MermaidOutput{}), "flowchart RL\n    ");
}

TEST(Mermaid, TargetsBelowTheFirstBreakPointAreLeftOut) {
    BreakPoints in;
    in.break_points[1] = {4, 8};
    in.links[ID(2, 0)] = {ID(1, 2), ID(1, 4)};
    EXPECT_EQ(break_points_to_output(in).edges.at(ID(2, 0)), (std::vector<ID>{ID(1, 4)}));
}

} // namespace
} // namespace kivo::mermaid
