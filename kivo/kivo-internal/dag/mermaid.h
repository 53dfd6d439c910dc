#pragma once
// A debugging view of the change graph as a Mermaid flowchart.
//
// Input: per peer the counters at which its operations are cut into graph
// nodes (break points), and per node start the ids it depends on. Output:
// per peer its nodes [b0, b1), [b1, b2), ...; per link source the starts
// of the nodes that hold its targets.
//
// Text form (line feeds, four-space indentation):
//   flowchart RL
//       subgraph peer<P>
//       <P>-<s>("c<P>: [<s>, <e>)") --> ...     nodes last first
//       end
//   (a line of four spaces)
//       <P>-<c> --> <Q>-<d>                      one line per edge
// A link target whose peer has no break point at or below its counter is
// left out (nothing names the node that would hold it).

#include "kivo-common/id.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kivo::mermaid {

struct BreakPoints {
    std::map<PeerID, std::set<Counter>> break_points;
    std::map<ID, std::vector<ID>> links;
};

struct NodeSpan {
    PeerID peer = 0;
    Counter start = 0;
    Counter end = 0;
    bool operator==(const NodeSpan&) const = default;
};

struct MermaidOutput {
    std::map<PeerID, std::vector<NodeSpan>> nodes;
    std::map<ID, std::vector<ID>> edges;
};

[[nodiscard]] MermaidOutput break_points_to_output(const BreakPoints& input);
[[nodiscard]] std::string to_str(const MermaidOutput& output);

} // namespace kivo::mermaid
