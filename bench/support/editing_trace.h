#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One patch of a sequential editing trace: at `pos`, delete `del`
// characters, then insert `ins`. Positions and lengths count Unicode code
// points.
struct TracePatch {
    std::uint64_t pos = 0;
    std::uint64_t del = 0;
    std::string ins;
};

struct EditingTrace {
    std::string start;
    std::string end;
    std::vector<std::vector<TracePatch>> txns;
};

// Reads editing-traces/sequential/<name> from the shared data folder
// (gzip JSON: {startContent, endContent, txns: [{patches: [[pos, del,
// ins], ...]}]}); throws std::runtime_error when it cannot be read.
EditingTrace loadSequentialTrace(const std::string& name);

// One transaction of a concurrent trace: made by `agent` on the state after
// merging the transactions `parents` (earlier indices; none: the empty
// document).
struct ConcurrentTxn {
    std::vector<std::size_t> parents;
    std::size_t agent = 0;
    std::vector<TracePatch> patches;
};

struct ConcurrentTrace {
    std::string end;
    std::size_t agents = 0;
    std::vector<ConcurrentTxn> txns;
};

// Reads editing-traces/concurrent/<name> ({endContent, numAgents, txns:
// [{parents, agent, patches}]}); throws std::runtime_error when it cannot
// be read.
ConcurrentTrace loadConcurrentTrace(const std::string& name);

} // namespace bench
