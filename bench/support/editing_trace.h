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

} // namespace bench
