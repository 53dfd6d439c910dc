#pragma once
// The settings of one engine document.
//
// Every field is a shared cell: copying a Configure copies the references,
// so the document, its op log, its state and its container store see a
// setting changed through any of them at once. `fork` makes new cells.

#include "kivo-common/container_id.h"
#include "kivo-internal/richtext/config.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_set>

namespace kivo {

struct OpLogSettings;
using SharedStyleConfig = std::shared_ptr<StyleConfigMap>;

struct Configure {
    // Read by text operations (under the document's state lock); replaced
    // in place only by adopt_config, under `text_style_lock`'s write side.
    SharedStyleConfig text_style_config;
    std::shared_ptr<std::atomic<bool>> record_timestamp = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::int64_t>> merge_interval_in_s =
        std::make_shared<std::atomic<std::int64_t>>(1000);
    std::shared_ptr<std::atomic<bool>> editable_detached_mode = std::make_shared<std::atomic<bool>>(false);
    struct DeletedRoots {
        std::mutex mutex;
        std::unordered_set<ContainerID> ids;
    };
    std::shared_ptr<DeletedRoots> deleted_root_containers = std::make_shared<DeletedRoots>();
    std::shared_ptr<std::atomic<bool>> hide_empty_root_containers =
        std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::shared_mutex> text_style_lock = std::make_shared<std::shared_mutex>();

    // New cells with the default values; the style map is the preset
    // rich-text table (bold, italic, underline, link, highlight, comment,
    // code).
    [[nodiscard]] static Configure default_config();

    [[nodiscard]] std::int64_t merge_interval() const { return merge_interval_in_s->load(); }
    void set_merge_interval(std::int64_t seconds) const { merge_interval_in_s->store(seconds); }
    [[nodiscard]] bool get_record_timestamp() const { return record_timestamp->load(); }
    void set_record_timestamp(bool flag) const { record_timestamp->store(flag); }
    [[nodiscard]] bool detached_editing() const { return editable_detached_mode->load(); }
    // Only the setting; the document's operation of the same name does more.
    void set_detached_editing(bool flag) const { editable_detached_mode->store(flag); }
    [[nodiscard]] bool hide_empty_roots() const { return hide_empty_root_containers->load(); }
    void set_hide_empty_root_containers(bool flag) const { hide_empty_root_containers->store(flag); }
    [[nodiscard]] bool is_deleted_root(const ContainerID& id) const;
    void add_deleted_root(const ContainerID& id) const;

    // An independent configuration holding copies of the current values.
    [[nodiscard]] Configure fork() const;
    // The op log's view of the same cells.
    [[nodiscard]] OpLogSettings oplog_settings() const;
    // "Configure { text_style_config: ..., record_timestamp: ..., ... }"
    [[nodiscard]] std::string debug_string() const;
};

// The engine's source of random bytes.
class SecureRandomGenerator {
public:
    virtual ~SecureRandomGenerator() = default;
    virtual void fill_byte(std::span<std::uint8_t> buffer) = 0;
};

// The operating system's secure random source; a failure stops the engine.
class DefaultRandom final : public SecureRandomGenerator {
public:
    void fill_byte(std::span<std::uint8_t> buffer) override;
};

// Eight secure random bytes read as a little-endian peer.
[[nodiscard]] PeerID random_peer();

} // namespace kivo
