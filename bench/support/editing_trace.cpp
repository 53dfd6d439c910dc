#include "support/editing_trace.h"

#include "support/gzip_file.h"

#include <nlohmann/json.hpp>

namespace bench {

EditingTrace loadSequentialTrace(const std::string& name) {
    auto j = nlohmann::json::parse(
        readGzipFile(std::string(VORN_BENCH_DATA_DIR) + "/editing-traces/sequential/" + name));
    EditingTrace t;
    t.start = j["startContent"].get<std::string>();
    t.end = j["endContent"].get<std::string>();
    for (const auto& txn : j["txns"]) {
        auto& patches = t.txns.emplace_back();
        for (const auto& p : txn["patches"]) {
            patches.push_back(
                TracePatch{p[0].get<std::uint64_t>(), p[1].get<std::uint64_t>(), p[2].get<std::string>()});
        }
    }
    return t;
}

} // namespace bench
