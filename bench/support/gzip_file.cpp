#include "support/gzip_file.h"

#include <stdexcept>
#include <zlib.h>

namespace bench {

std::string readGzipFile(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::string out;
    char buf[1 << 16];
    int n;
    while ((n = gzread(file, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    bool failed = n < 0;
    gzclose(file);
    if (failed)
        throw std::runtime_error("cannot decompress " + path);
    return out;
}

} // namespace bench
