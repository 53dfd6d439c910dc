// Real editing sessions replayed through the document API. The sequential
// traces go through one text handler, a commit per transaction; the
// concurrent ones through one document per agent, each transaction applied
// after the agent's document took in its parents by update export and
// import. Both must end with the trace's final text.
//
// The traces are long for a sanitizer build: a prefix is replayed. A
// sequential prefix is checked against the same prefix applied to a plain
// string; after a concurrent prefix, every agent that merged all the others
// shows the same text. The benchmark bench_kivo_doc replays them whole and
// checks the final text; KIVO_FULL_TRACES=1 replays them whole here too.

#include "kivo-internal/handler/text_handler.h"
#include "kivo-internal/kivo_doc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace kivo {
namespace {

const ContainerID kTraceText = ContainerID::new_root("text", ContainerType::Text);

nlohmann::json read_trace(const std::string& relative) {
    const std::string path = std::string(KIVO_EDITING_TRACES_DIR) + "/" + relative;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    std::string data;
    char buffer[1 << 16];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
        data.append(buffer, std::size_t(n));
    }
    gzclose(file);
    return nlohmann::json::parse(data);
}

struct TracePatch {
    std::size_t pos = 0;
    std::size_t del = 0;
    std::string ins;
};

std::vector<TracePatch> patches_of(const nlohmann::json& txn) {
    std::vector<TracePatch> out;
    for (const auto& p : txn.at("patches")) {
        out.push_back(
            TracePatch{p.at(0).get<std::size_t>(), p.at(1).get<std::size_t>(), p.at(2).get<std::string>()});
    }
    return out;
}

std::expected<void, KivoError> apply_patches(const TextHandler& text,
                                             const std::vector<TracePatch>& patches) {
    for (const TracePatch& p : patches) {
        if (p.del > 0) {
            if (auto r = text.delete_unicode(p.pos, p.del); !r) {
                return r;
            }
        }
        if (!p.ins.empty()) {
            if (auto r = text.insert_unicode(p.pos, p.ins); !r) {
                return r;
            }
        }
    }
    return {};
}

std::u32string to_u32(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string to_utf8(const std::u32string& s) {
    std::string out;
    for (const char32_t c : s) {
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

void replay_sequential(const std::string& name, std::size_t prefix) {
    const nlohmann::json trace = read_trace("sequential/" + name);
    ASSERT_FALSE(trace.is_null());
    const bool whole = std::getenv("KIVO_FULL_TRACES") != nullptr || prefix >= trace.at("txns").size();
    std::u32string plain = to_u32(trace.at("startContent").get<std::string>());
    KivoDoc doc;
    ASSERT_TRUE(doc.set_peer_id(1).has_value());
    doc.start_auto_commit();
    const TextHandler text = TextHandler::in_doc(doc, kTraceText);
    ASSERT_TRUE(text.insert_unicode(0, trace.at("startContent").get<std::string>()).has_value());
    doc.commit();
    std::size_t i = 0;
    for (const auto& txn : trace.at("txns")) {
        if (!whole && i == prefix) {
            break;
        }
        const std::vector<TracePatch> patches = patches_of(txn);
        auto r = apply_patches(text, patches);
        ASSERT_TRUE(r.has_value()) << "transaction " << i << ": " << r.error().to_string();
        doc.commit();
        for (const TracePatch& p : patches) {
            plain.erase(p.pos, p.del);
            plain.insert(p.pos, to_u32(p.ins));
        }
        ++i;
    }
    const std::string expected = whole ? trace.at("endContent").get<std::string>() : to_utf8(plain);
    EXPECT_EQ(text.to_string(), expected);
    // The history says the same once loaded elsewhere.
    auto snapshot = doc.export_blob(ExportMode{ExportMode::Snapshot{}});
    ASSERT_TRUE(snapshot.has_value());
    auto loaded = KivoDoc::from_snapshot(*snapshot);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
    EXPECT_EQ(TextHandler::in_doc(*loaded, kTraceText).to_string(), expected);
}

void replay_concurrent(const std::string& name, std::size_t prefix) {
    const nlohmann::json trace = read_trace("concurrent/" + name);
    ASSERT_FALSE(trace.is_null());
    const auto& txns = trace.at("txns");
    const bool whole = std::getenv("KIVO_FULL_TRACES") != nullptr || prefix >= txns.size();
    const std::size_t count = whole ? txns.size() : prefix;
    const std::size_t agents = trace.at("numAgents").get<std::size_t>();
    std::vector<KivoDoc> docs;
    for (std::size_t a = 0; a < agents; ++a) {
        KivoDoc doc;
        ASSERT_TRUE(doc.set_peer_id(PeerID(a + 1)).has_value());
        doc.start_auto_commit();
        docs.push_back(doc);
    }
    // Per transaction: the update blob of its changes and its last id.
    std::vector<std::vector<std::uint8_t>> blobs(txns.size());
    std::vector<std::optional<ID>> last_ids(txns.size());
    std::vector<std::vector<std::size_t>> parents(txns.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& txn = txns[i];
        const std::size_t agent = txn.at("agent").get<std::size_t>();
        const KivoDoc& doc = docs.at(agent);
        for (const auto& p : txn.at("parents")) {
            parents[i].push_back(p.get<std::size_t>());
        }
        // Everything the parents saw that this document lacks, oldest first.
        std::set<std::size_t> needed;
        std::vector<std::size_t> stack = parents[i];
        const VersionVector have = doc.oplog_vv();
        while (!stack.empty()) {
            const std::size_t j = stack.back();
            stack.pop_back();
            if ((last_ids[j] && have.includes_id(*last_ids[j])) || !needed.insert(j).second) {
                continue;
            }
            stack.insert(stack.end(), parents[j].begin(), parents[j].end());
        }
        for (const std::size_t j : needed) {
            if (!blobs[j].empty()) {
                auto r = doc.import(blobs[j]);
                ASSERT_TRUE(r.has_value()) << "transaction " << i << ": " << r.error().to_string();
            }
        }
        const VersionVector before = doc.oplog_vv();
        auto r = apply_patches(TextHandler::in_doc(doc, kTraceText), patches_of(txn));
        ASSERT_TRUE(r.has_value()) << "transaction " << i << ": " << r.error().to_string();
        doc.commit();
        const VersionVector after = doc.oplog_vv();
        if (after != before) {
            auto blob = doc.export_blob(ExportMode{ExportMode::Updates{before}});
            ASSERT_TRUE(blob.has_value());
            blobs[i] = std::move(*blob);
            last_ids[i] = ID(doc.peer_id(), Counter(after.get_or_zero(doc.peer_id()) - 1));
        }
    }
    // Every agent ends with everything once the documents merge.
    for (std::size_t a = 1; a < agents; ++a) {
        ASSERT_TRUE(docs[0].merge(docs[a]).has_value());
    }
    const std::string expected = whole ? trace.at("endContent").get<std::string>()
                                       : TextHandler::in_doc(docs[0], kTraceText).to_string();
    EXPECT_EQ(TextHandler::in_doc(docs[0], kTraceText).to_string(), expected);
    if (!whole) {
        EXPECT_FALSE(expected.empty());
    }
    for (std::size_t a = 1; a < agents; ++a) {
        ASSERT_TRUE(docs[a].merge(docs[0]).has_value());
        EXPECT_EQ(TextHandler::in_doc(docs[a], kTraceText).to_string(), expected) << "agent " << a;
    }
}

TEST(EditingTraceReplay, SequentialAutomergePaper) {
    replay_sequential("automerge-paper.json.gz", 12000);
}

TEST(EditingTraceReplay, SequentialSephBlog1) {
    replay_sequential("seph-blog1.json.gz", 12000);
}

TEST(EditingTraceReplay, ConcurrentClownschool) {
    replay_concurrent("clownschool.json.gz", 4000);
}

TEST(EditingTraceReplay, ConcurrentFriendsforever) {
    replay_concurrent("friendsforever.json.gz", 4000);
}

} // namespace
} // namespace kivo
