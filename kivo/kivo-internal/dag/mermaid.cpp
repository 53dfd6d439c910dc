#include "kivo-internal/dag/mermaid.h"

#include <algorithm>
#include <string>

namespace kivo::mermaid {

MermaidOutput break_points_to_output(const BreakPoints& input) {
    MermaidOutput out;
    for (const auto& [peer, points] : input.break_points) {
        std::vector<NodeSpan>& nodes = out.nodes[peer];
        const std::vector<Counter> sorted(points.begin(), points.end());
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            nodes.push_back(NodeSpan{peer, sorted[i - 1], sorted[i]});
        }
    }
    for (const auto& [source, targets] : input.links) {
        for (const ID& target : targets) {
            const auto it = input.break_points.find(target.peer);
            if (it == input.break_points.end()) {
                continue;
            }
            // The largest break point not above the target's counter.
            auto at = it->second.upper_bound(target.counter);
            if (at == it->second.begin()) {
                continue;
            }
            --at;
            out.edges[source].push_back(ID(target.peer, *at));
        }
    }
    return out;
}

std::string to_str(const MermaidOutput& output) {
    std::string s = "flowchart RL\n    ";
    for (const auto& [peer, nodes] : output.nodes) {
        const std::string p = std::to_string(peer);
        s += "subgraph peer" + p + "\n    ";
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            if (it != nodes.rbegin()) {
                s += " --> ";
            }
            const std::string start = std::to_string(it->start);
            s += p + "-" + start + "(\"c" + p + ": [" + start + ", " + std::to_string(it->end) + ")\")";
        }
        s += "\n    end\n    \n    ";
    }
    for (const auto& [source, targets] : output.edges) {
        for (const ID& t : targets) {
            s += std::to_string(source.peer) + "-" + std::to_string(source.counter) + " --> " +
                 std::to_string(t.peer) + "-" + std::to_string(t.counter) + "\n    ";
        }
    }
    return s;
}

} // namespace kivo::mermaid
