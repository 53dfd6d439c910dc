#pragma once

#include <string>

namespace bench {

// The whole decompressed contents of a gzip file; throws std::runtime_error
// when the file cannot be read. Benchmarks only: they read the editing traces.
std::string readGzipFile(const std::string& path);

} // namespace bench
