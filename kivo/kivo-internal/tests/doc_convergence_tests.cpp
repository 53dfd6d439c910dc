// Seeded convergence of several documents that edit maps, a list, a rich
// text, a tree, a counter and a movable list concurrently and
// exchange their local update blobs in random order, with duplicates and
// drops (a dropped blob is sent again later), while some of them travel to
// past versions. Some documents (chosen by the seed) edit while they show a
// past version; such a commit keeps every head of the latest version it does
// not descend from. After a final exchange every document must show the same
// value and version, and each must agree with its own history.
//
// A failure prints its seed; KIVO_CONVERGENCE_SEED=<seed> replays it alone.

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/richtext/config.h"
#include "kivo-internal/state/tree_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>

namespace kivo {
namespace doc_convergence_tests {

const ContainerID kList = ContainerID::new_root("items", ContainerType::List);
const ContainerID kText = ContainerID::new_root("body", ContainerType::Text);
const ContainerID kMovable = ContainerID::new_root("order", ContainerType::MovableList);
const ContainerID kTree = ContainerID::new_root("outline", ContainerType::Tree);
const ContainerID kCounter = ContainerID::new_root("votes", ContainerType::Counter);

// A deep value without the ids of tree nodes: applying a diff re-creates a
// node that the replay has deleted under a fresh id, in the same place with
// the same metadata. The nesting still shows every node's parent.
KivoValue without_tree_node_ids(const KivoValue& v) {
    if (const auto* list = v.as_list()) {
        std::vector<KivoValue> out;
        for (const KivoValue& e : list->get()) {
            out.push_back(without_tree_node_ids(e));
        }
        return KivoValue(std::move(out));
    }
    if (const auto* map = v.as_map()) {
        const bool node = map->find("children") != nullptr && map->find("fractional_index") != nullptr;
        KivoMapValue::Map out;
        for (const auto& [key, value] : map->get()) {
            if (!node || (key != "id" && key != "parent")) {
                out.emplace(key, without_tree_node_ids(value));
            }
        }
        return KivoValue(std::move(out));
    }
    return v;
}

struct Message {
    std::size_t to = 0;
    std::vector<std::uint8_t> blob;
};

class Network {
public:
    Network(std::size_t peers, std::uint64_t seed) : seed_(seed), rng_(seed) {
        for (std::size_t i = 0; i < peers; ++i) {
            KivoDoc doc;
            {
                const Configure& config = doc.config();
                std::unique_lock lock(*config.text_style_lock);
                *config.text_style_config = StyleConfigMap::default_rich_text_config();
            }
            // A root becomes known to a document when it is named, even by
            // an edit a detached document then refuses; an empty root is
            // local knowledge, not content.
            doc.set_hide_empty_root_containers(true);
            doc.set_detached_editing(((seed >> i) & 1) != 0);
            EXPECT_TRUE(doc.set_peer_id(PeerID(i + 1)).has_value());
            doc.start_auto_commit();
            docs_.push_back(doc);
        }
        for (std::size_t i = 0; i < peers; ++i) {
            subs_.push_back(docs_[i].subscribe_local_update([this, i](const std::vector<std::uint8_t>& blob) {
                for (std::size_t j = 0; j < docs_.size(); ++j) {
                    if (j != i) {
                        queue_.push_back(Message{j, blob});
                    }
                }
                return true;
            }));
        }
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    void edit(std::size_t i) {
        const KivoDoc& doc = docs_[i];
        const Frontiers heads = doc.oplog_frontiers();
        const Frontiers shown = doc.state_frontiers();
        const std::size_t ops = 1 + pick(3);
        for (std::size_t k = 0; k < ops; ++k) {
            std::expected<void, KivoError> r;
            switch (pick(6)) {
            case 0:
                r = edit_map(doc);
                break;
            case 1:
                r = edit_list(doc);
                break;
            case 2:
                r = edit_text(doc);
                break;
            case 3:
                r = edit_tree(doc);
                break;
            case 4:
                r = edit_counter(doc);
                break;
            default:
                r = edit_movable_list(doc);
                break;
            }
            // A document detached without detached editing refuses edits.
            if (!r) {
                ASSERT_TRUE(doc.is_detached()) << r.error().to_string();
                return;
            }
        }
        doc.commit();
        // A head the change does not build on stays a head.
        const Frontiers latest = doc.oplog_frontiers();
        const std::optional<VersionVector> below = (*doc.inner().oplog.lock())->dag().frontiers_to_vv(shown);
        ASSERT_TRUE(below.has_value());
        for (const ID& head : heads.ids()) {
            EXPECT_TRUE(latest.contains(head) || head.counter < below->get_or_zero(head.peer))
                << "seed " << seed_ << ": head " << head << " lost by a commit on " << shown;
        }
    }

    std::expected<void, KivoError> edit_map(const KivoDoc& doc) {
        static const char* const maps[] = {"notes", "meta", "layout"};
        {
            const ContainerIdx m =
                doc.arena().register_container(ContainerID::new_root(maps[pick(3)], ContainerType::Map));
            const std::string key = "k" + std::to_string(pick(6));
            std::optional<KivoValue> value;
            if (pick(5) != 0) {
                value =
                    pick(2) ? KivoValue(std::int64_t(pick(1000))) : KivoValue("v" + std::to_string(pick(50)));
            }
            return doc.with_txn([&](Transaction& txn) {
                return txn.apply_local_op(doc.inner(), m, RawOpContent(MapSet{InternalString(key), value}),
                                          EventHint(EventHint::Map{InternalString(key), value}));
            });
        }
    }

    KivoValue random_scalar() {
        switch (pick(3)) {
        case 0:
            return KivoValue(std::int64_t(pick(1000)));
        case 1:
            return KivoValue("s" + std::to_string(pick(50)));
        default:
            return KivoValue(pick(2) == 0);
        }
    }

    // Runs of mixed widths: ASCII, two-, three- and four-byte characters.
    std::string random_run() {
        static const char* const pieces[] = {"a", "b", "c", " ", "\n", "\u00e9", "\u6f22", "\U0001F600"};
        std::string s;
        const std::size_t n = 1 + pick(4);
        for (std::size_t k = 0; k < n; ++k) {
            s += pieces[pick(std::size(pieces))];
        }
        return s;
    }

    std::expected<void, KivoError> edit_list(const KivoDoc& doc) {
        const ListHandler list = *Handler::new_attached(kList, doc).as_list();
        const std::size_t len = list.len();
        if (len > 0 && pick(3) == 0) {
            const std::size_t pos = pick(len);
            return list.delete_range(pos, 1 + pick(std::min<std::size_t>(3, len - pos)));
        }
        return list.insert(pick(len + 1), random_scalar());
    }

    std::expected<void, KivoError> edit_text(const KivoDoc& doc) {
        const TextHandler text = TextHandler::in_doc(doc, kText);
        const std::size_t len = text.len_unicode();
        const std::size_t what = pick(10);
        if (len > 0 && what < 3) {
            const std::size_t pos = pick(len);
            return text.delete_unicode(pos, 1 + pick(std::min<std::size_t>(4, len - pos)));
        }
        if (len > 1 && what == 3) {
            static const char* const styles[] = {"bold", "italic", "link"};
            const std::size_t start = pick(len - 1);
            const std::size_t end = start + 1 + pick(len - start - 1);
            const KivoValue value = pick(4) == 0 ? KivoValue() : KivoValue(true);
            return text.mark(start, end, styles[pick(std::size(styles))], value);
        }
        return text.insert_unicode(pick(len + 1), random_run());
    }

    // Creates, moves (cycles refused and skipped), deletes and metadata
    // edits of one tree.
    std::expected<void, KivoError> edit_tree(const KivoDoc& doc) {
        const TreeHandler tree(BasicHandler::new_in(kTree, doc));
        std::vector<TreeID> alive;
        for (const TreeNodeInfo& n : tree.get_nodes_under(TreeParentId::root())) {
            alive.push_back(n.id);
        }
        const std::size_t what = pick(8);
        const auto some_parent = [&] {
            return alive.empty() || pick(3) == 0 ? TreeParentId::root()
                                                 : TreeParentId::from_node(alive[pick(alive.size())]);
        };
        if (alive.empty() || what < 3) {
            const TreeParentId p = some_parent();
            auto made = tree.create_at(p, pick(tree.children_num(p).value_or(0) + 1));
            if (!made) {
                return std::unexpected(made.error());
            }
            return {};
        }
        const TreeID target = alive[pick(alive.size())];
        if (what < 5) {
            const TreeParentId p = some_parent();
            auto r = tree.mov(target, p);
            if (!r && r.error().is<KivoError::TreeError>()) {
                return {};
            }
            return r;
        }
        if (what < 6) {
            return tree.delete_node(target);
        }
        return tree.get_meta(target)->insert("k" + std::to_string(pick(3)), random_scalar());
    }

    // Increments and decrements that often sum to 0 again, so a counter at
    // 0.0 with a history is as common as one never edited.
    std::expected<void, KivoError> edit_counter(const KivoDoc& doc) {
        const CounterHandler counter(BasicHandler::new_in(kCounter, doc));
        const double amount = double(pick(3)) + 1.0;
        return pick(2) == 0 ? counter.increment(amount) : counter.decrement(amount);
    }

    std::expected<void, KivoError> edit_movable_list(const KivoDoc& doc) {
        const MovableListHandler list = MovableListHandler::new_attached(doc, kMovable);
        const std::size_t len = list.len();
        const std::size_t what = pick(8);
        if (len > 0 && what < 2) {
            const std::size_t pos = pick(len);
            return list.delete_(pos, 1 + pick(std::min<std::size_t>(2, len - pos)));
        }
        if (len > 0 && what < 4) {
            return list.mov(pick(len), pick(len));
        }
        if (len > 0 && what < 5) {
            return list.set(pick(len), random_scalar());
        }
        return list.insert(pick(len + 1), random_scalar());
    }

    // One blob of the queue reaches its document, or is dropped (to be sent
    // again later), or arrives twice.
    void deliver_one() {
        if (queue_.empty()) {
            return;
        }
        const std::size_t at = pick(queue_.size());
        Message m = queue_[at];
        queue_.erase(queue_.begin() + std::ptrdiff_t(at));
        const std::size_t fate = pick(10);
        if (fate == 0) {
            dropped_.push_back(std::move(m));
            return;
        }
        import_into(m);
        if (fate == 1) {
            import_into(m);
        }
    }

    void travel(std::size_t i) {
        const KivoDoc& doc = docs_[i];
        if (doc.is_detached()) {
            doc.checkout_to_latest();
            return;
        }
        const VersionVector vv = doc.oplog_vv();
        if (vv.empty()) {
            return;
        }
        // A past version: some peer's op, with its causal past.
        std::vector<ID> ids;
        for (const auto& [peer, end] : vv) {
            if (end > 0) {
                ids.emplace_back(peer, Counter(pick(std::size_t(end))));
            }
        }
        const ID target = ids[pick(ids.size())];
        doc.commit();
        const Frontiers latest = doc.oplog_frontiers();
        const KivoValue latest_value = doc.get_deep_value();
        ASSERT_TRUE(doc.checkout(Frontiers(target)).has_value());
        // The state of the past version equals the history up to it replayed
        // into a fresh document.
        std::optional<VersionVector> upto =
            (*doc.inner().oplog.lock())->dag().frontiers_to_vv(Frontiers(target));
        ASSERT_TRUE(upto.has_value());
        auto blob = doc.export_blob(ExportMode::updates_till(*upto));
        ASSERT_TRUE(blob.has_value());
        KivoDoc fresh;
        {
            const Configure& config = fresh.config();
            std::unique_lock lock(*config.text_style_lock);
            *config.text_style_config = StyleConfigMap::default_rich_text_config();
        }
        fresh.set_hide_empty_root_containers(true);
        ASSERT_TRUE(fresh.import(*blob).has_value());
        EXPECT_EQ(doc.get_deep_value(), fresh.get_deep_value())
            << "seed " << seed_ << " checkout to " << target;

        // The diff from that version to the latest one, applied to the
        // replayed document, gives the latest content.
        auto forward = doc.diff(Frontiers(target), latest);
        ASSERT_TRUE(forward.has_value()) << forward.error().to_string();
        ASSERT_TRUE(fresh.set_peer_id(PeerID(100 + i)).has_value());
        fresh.start_auto_commit();
        // Containers the replay no longer reaches (deleted while another
        // peer still edited them) are skipped, as a revert skips them: their
        // changes are not part of the deep value.
        ContainerRemap remap;
        const auto applied = fresh._apply_diff(std::move(*forward), remap, true);
        ASSERT_TRUE(applied.has_value()) << applied.error().to_string();
        fresh.commit();
        EXPECT_EQ(without_tree_node_ids(fresh.get_deep_value()), without_tree_node_ids(latest_value))
            << "seed " << seed_ << " diff from " << target << " to " << latest;
    }

    void resend_dropped() {
        for (Message& m : dropped_) {
            queue_.push_back(std::move(m));
        }
        dropped_.clear();
    }

    void drain() {
        resend_dropped();
        while (!queue_.empty()) {
            Message m = std::move(queue_.front());
            queue_.pop_front();
            import_into(m);
        }
    }

    // Everyone sends everyone all it has, then everyone returns to the
    // latest version.
    void final_exchange() {
        drain();
        for (std::size_t i = 0; i < docs_.size(); ++i) {
            for (std::size_t j = 0; j < docs_.size(); ++j) {
                if (i != j) {
                    auto r = docs_[j].merge(docs_[i]);
                    ASSERT_TRUE(r.has_value()) << KivoDoc::to_string(r.error());
                }
            }
        }
        for (const KivoDoc& doc : docs_) {
            doc.checkout_to_latest();
        }
    }

    const std::vector<KivoDoc>& docs() const { return docs_; }

private:
    void import_into(const Message& m) {
        auto r = docs_[m.to].import(m.blob);
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
    }

    std::uint64_t seed_;
    std::mt19937_64 rng_;
    std::vector<KivoDoc> docs_;
    std::vector<Subscription> subs_;
    std::deque<Message> queue_;
    std::vector<Message> dropped_;
};

void run(std::uint64_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) +
                 " (replay with KIVO_CONVERGENCE_SEED=" + std::to_string(seed) + ")");
    Network net(3, seed);
    for (int step = 0; step < 120; ++step) {
        const std::size_t who = net.pick(3);
        switch (net.pick(8)) {
        case 0:
            net.travel(who);
            break;
        case 1:
            net.resend_dropped();
            break;
        case 2:
        case 3:
        case 4:
            net.deliver_one();
            break;
        default:
            net.edit(who);
            break;
        }
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        if (step % 40 == 39) {
            net.docs()[who].check_state_diff_calc_consistency_slow();
        }
    }
    net.final_exchange();
    const auto& docs = net.docs();
    for (std::size_t i = 1; i < docs.size(); ++i) {
        EXPECT_EQ(docs[i].get_deep_value(), docs[0].get_deep_value()) << "document " << i;
        EXPECT_EQ(docs[i].oplog_vv(), docs[0].oplog_vv()) << "document " << i;
        EXPECT_EQ(docs[i].state_frontiers(), docs[0].state_frontiers()) << "document " << i;
        // Styles are not part of the deep value.
        EXPECT_EQ(TextHandler::in_doc(docs[i], kText).get_richtext_value(),
                  TextHandler::in_doc(docs[0], kText).get_richtext_value())
            << "document " << i;
    }
    for (const KivoDoc& doc : docs) {
        doc.check_state_diff_calc_consistency_slow();
    }
}

TEST(DocConvergence, DocumentsThatExchangeUpdatesInAnyOrderEndEqual) {
    if (const char* fixed = std::getenv("KIVO_CONVERGENCE_SEED")) {
        run(std::strtoull(fixed, nullptr, 10));
        return;
    }
    // Fixed rounds keep a run repeatable; KIVO_CONVERGENCE_RANDOM=1 explores
    // fresh seeds (a failure prints the seed to replay).
    const std::uint64_t base = std::getenv("KIVO_CONVERGENCE_RANDOM") ? std::random_device{}() : 2856593245;
    for (std::uint64_t round = 0; round < 12 && !HasFailure(); ++round) {
        run(base + round);
    }
}

} // namespace doc_convergence_tests
} // namespace kivo
