#pragma once
// Reading the recorded editing traces of bench/data/editing-traces (gzip
// JSON) for the replay tests, and a plain code-point string to check a
// replay against.

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo::editing_trace {

// At `pos`, delete `del` code points, then insert `ins`.
struct Patch {
    std::size_t pos = 0;
    std::size_t del = 0;
    std::string ins;
};

struct Txn {
    std::vector<std::size_t> parents; // indices of earlier transactions
    std::size_t agent = 0;
    std::vector<Patch> patches;
};

struct Trace {
    std::string start;
    std::string end;
    std::size_t agents = 1;
    std::vector<Txn> txns;
};

inline std::string read_gzip(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) {
        throw std::runtime_error("cannot open " + path);
    }
    std::string out;
    char buf[1 << 16];
    int n = 0;
    while ((n = gzread(f, buf, sizeof buf)) > 0) {
        out.append(buf, std::size_t(n));
    }
    const bool failed = n < 0;
    gzclose(f);
    if (failed) {
        throw std::runtime_error("cannot read " + path);
    }
    return out;
}

// `relative` below the traces folder, e.g. "sequential/seph-blog1.json.gz".
inline Trace load(const std::string& relative) {
    const auto j = nlohmann::json::parse(read_gzip(std::string(KIVO_EDITING_TRACES_DIR) + "/" + relative));
    Trace t;
    t.start = j.value("startContent", std::string());
    t.end = j.at("endContent").get<std::string>();
    t.agents = j.value("numAgents", std::size_t(1));
    for (const auto& jt : j.at("txns")) {
        Txn& txn = t.txns.emplace_back();
        if (jt.contains("parents")) {
            txn.parents = jt.at("parents").get<std::vector<std::size_t>>();
        }
        txn.agent = jt.value("agent", std::size_t(0));
        for (const auto& p : jt.at("patches")) {
            txn.patches.push_back(
                Patch{p[0].get<std::size_t>(), p[1].get<std::size_t>(), p[2].get<std::string>()});
        }
    }
    return t;
}

inline std::u32string to_u32(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n && i + k < s.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

inline std::string to_utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The text after applying the first `count` transactions of a sequential
// trace in order.
inline std::string model_after(const Trace& t, std::size_t count) {
    std::u32string text = to_u32(t.start);
    for (std::size_t i = 0; i < count && i < t.txns.size(); ++i) {
        for (const Patch& p : t.txns[i].patches) {
            text.erase(p.pos, p.del);
            text.insert(p.pos, to_u32(p.ins));
        }
    }
    return to_utf8(text);
}

} // namespace kivo::editing_trace
