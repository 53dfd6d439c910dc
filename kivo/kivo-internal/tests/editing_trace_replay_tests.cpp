// Recorded editing sessions replayed through the document's text API.
//
// Sequential traces: one document, one commit per transaction. Under the
// sanitizer build a whole long trace takes minutes, so a prefix is replayed
// and checked against the trace applied to a plain string; the benchmark
// replays them whole.
//
// Concurrent traces: one document per agent. Before an agent's transaction
// its document takes, by update export and import, exactly the changes of
// the transaction's parents it lacks; the merge of all documents ends with
// the trace's final content.

#include "editing_trace_test_support.h"

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo {
namespace editing_trace_replay_tests {

const ContainerID kText = ContainerID::new_root("text", ContainerType::Text);

void apply_patches(const TextHandler& text, const editing_trace::Txn& txn) {
    for (const editing_trace::Patch& p : txn.patches) {
        if (p.del > 0) {
            auto r = text.delete_unicode(p.pos, p.del);
            ASSERT_TRUE(r.has_value()) << r.error().to_string();
        }
        if (!p.ins.empty()) {
            auto r = text.insert_unicode(p.pos, p.ins);
            ASSERT_TRUE(r.has_value()) << r.error().to_string();
        }
    }
}

struct SequentialCase {
    const char* file;
    std::size_t prefix;
};

class SequentialTrace : public ::testing::TestWithParam<SequentialCase> {};

TEST_P(SequentialTrace, PrefixThroughTheTextApiMatchesTheModel) {
    const editing_trace::Trace trace = editing_trace::load(GetParam().file);
    const std::size_t count = std::min(GetParam().prefix, trace.txns.size());
    KivoDoc doc;
    doc.start_auto_commit();
    const TextHandler text = TextHandler::in_doc(doc, kText);
    if (!trace.start.empty()) {
        ASSERT_TRUE(text.insert_unicode(0, trace.start).has_value());
        doc.commit();
    }
    for (std::size_t i = 0; i < count; ++i) {
        apply_patches(text, trace.txns[i]);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "at transaction " << i;
            return;
        }
        doc.commit();
    }
    const std::string expected =
        count == trace.txns.size() ? trace.end : editing_trace::model_after(trace, count);
    ASSERT_EQ(text.to_string(), expected);

    // The history and the snapshot carry the same text.
    auto updates = doc.export_blob(ExportMode{ExportMode::Updates{}});
    ASSERT_TRUE(updates.has_value());
    KivoDoc replica;
    ASSERT_TRUE(replica.import(*updates).has_value());
    EXPECT_EQ(TextHandler::in_doc(replica, kText).to_string(), expected);
    auto snapshot = doc.export_blob(ExportMode{ExportMode::Snapshot{}});
    ASSERT_TRUE(snapshot.has_value());
    auto loaded = KivoDoc::from_snapshot(*snapshot);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(TextHandler::in_doc(*loaded, kText).to_string(), expected);
}

INSTANTIATE_TEST_SUITE_P(EditingTraces, SequentialTrace,
                         ::testing::Values(SequentialCase{"sequential/automerge-paper.json.gz", 4000},
                                           SequentialCase{"sequential/seph-blog1.json.gz", 4000}),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "AutomergePaper" : "SephBlog1");
                         });

// One document per agent; `after[t]` is the op-log version right after
// transaction t.
class ConcurrentReplay {
public:
    explicit ConcurrentReplay(const editing_trace::Trace& trace) : trace_(trace) {
        for (std::size_t a = 0; a < trace.agents; ++a) {
            KivoDoc doc;
            EXPECT_TRUE(doc.set_peer_id(PeerID(a + 1)).has_value());
            doc.start_auto_commit();
            docs_.push_back(doc);
        }
        after_.resize(trace.txns.size());
    }

    void run() {
        for (std::size_t t = 0; t < trace_.txns.size(); ++t) {
            step(t);
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "at transaction " << t;
                return;
            }
        }
    }

    // Everyone's changes in the first document.
    KivoDoc merged() const {
        for (std::size_t a = 1; a < docs_.size(); ++a) {
            auto r = docs_[0].merge(docs_[a]);
            EXPECT_TRUE(r.has_value()) << KivoDoc::to_string(r.error());
        }
        return docs_[0];
    }

private:
    void step(std::size_t t) {
        const editing_trace::Txn& txn = trace_.txns[t];
        ASSERT_LT(txn.agent, docs_.size());
        const KivoDoc& doc = docs_[txn.agent];
        VersionVector target;
        for (std::size_t p : txn.parents) {
            ASSERT_LT(p, t);
            target.merge(after_[p]);
        }
        // The parents' changes this document lacks, from the documents
        // that made them, cut at the parents' versions.
        for (std::size_t p : txn.parents) {
            const VersionVector have = doc.oplog_vv();
            std::vector<IdSpan> spans;
            for (const auto& [peer, end] : after_[p]) {
                const Counter from = have.get_or_zero(peer);
                if (from < end) {
                    spans.emplace_back(peer, from, end);
                }
            }
            if (spans.empty()) {
                continue;
            }
            auto blob =
                docs_[trace_.txns[p].agent].export_blob(ExportMode{ExportMode::UpdatesInRange{spans}});
            ASSERT_TRUE(blob.has_value());
            auto r = doc.import(*blob);
            ASSERT_TRUE(r.has_value()) << r.error().to_string();
            ASSERT_FALSE(r->pending.has_value()) << "transaction " << t << " waits for changes";
        }
        // An agent edits the version its parents name, nothing newer.
        ASSERT_EQ(doc.oplog_vv(), target) << "transaction " << t;
        apply_patches(TextHandler::in_doc(doc, kText), txn);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        doc.commit();
        after_[t] = doc.oplog_vv();
    }

    const editing_trace::Trace& trace_;
    std::vector<KivoDoc> docs_;
    std::vector<VersionVector> after_;
};

class ConcurrentTrace : public ::testing::TestWithParam<const char*> {};

TEST_P(ConcurrentTrace, OneDocumentPerAgentMergesToTheFinalContent) {
    const editing_trace::Trace trace = editing_trace::load(GetParam());
    ConcurrentReplay replay(trace);
    replay.run();
    if (HasFatalFailure() || HasFailure()) {
        return;
    }
    const KivoDoc all = replay.merged();
    EXPECT_EQ(TextHandler::in_doc(all, kText).to_string(), trace.end);
    // A fresh document given the whole history agrees.
    auto updates = all.export_blob(ExportMode{ExportMode::Updates{}});
    ASSERT_TRUE(updates.has_value());
    KivoDoc replica;
    ASSERT_TRUE(replica.import(*updates).has_value());
    EXPECT_EQ(TextHandler::in_doc(replica, kText).to_string(), trace.end);
}

INSTANTIATE_TEST_SUITE_P(EditingTraces, ConcurrentTrace,
                         ::testing::Values("concurrent/clownschool.json.gz",
                                           "concurrent/friendsforever.json.gz"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Clownschool" : "Friendsforever");
                         });

} // namespace editing_trace_replay_tests
} // namespace kivo
