#include "kivo-internal/configure.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/oplog/oplog.h"

#include <openssl/rand.h>

#include <climits>
#include <sstream>

namespace kivo {

Configure Configure::default_config() {
    Configure c;
    c.text_style_config = std::make_shared<StyleConfigMap>(StyleConfigMap::default_rich_text_config());
    return c;
}

bool Configure::is_deleted_root(const ContainerID& id) const {
    std::lock_guard lock(deleted_root_containers->mutex);
    return deleted_root_containers->ids.contains(id);
}

void Configure::add_deleted_root(const ContainerID& id) const {
    std::lock_guard lock(deleted_root_containers->mutex);
    deleted_root_containers->ids.insert(id);
}

Configure Configure::fork() const {
    Configure out;
    {
        std::shared_lock lock(*text_style_lock);
        out.text_style_config = text_style_config ? std::make_shared<StyleConfigMap>(*text_style_config)
                                                  : std::make_shared<StyleConfigMap>();
    }
    out.record_timestamp->store(record_timestamp->load());
    out.merge_interval_in_s->store(merge_interval_in_s->load());
    out.editable_detached_mode->store(editable_detached_mode->load());
    {
        std::lock_guard lock(deleted_root_containers->mutex);
        out.deleted_root_containers->ids = deleted_root_containers->ids;
    }
    out.hide_empty_root_containers->store(hide_empty_root_containers->load());
    return out;
}

OpLogSettings Configure::oplog_settings() const {
    OpLogSettings s;
    s.record_timestamp = record_timestamp;
    s.editable_detached_mode = editable_detached_mode;
    s.merge_interval = merge_interval_in_s;
    return s;
}

std::string Configure::debug_string() const {
    std::ostringstream os;
    os << "Configure { text_style_config: ";
    {
        std::shared_lock lock(*text_style_lock);
        os << (text_style_config ? "StyleConfigMap" : "None");
    }
    os << ", record_timestamp: " << (record_timestamp->load() ? "true" : "false")
       << ", merge_interval_in_s: " << merge_interval_in_s->load()
       << ", editable_detached_mode: " << (editable_detached_mode->load() ? "true" : "false")
       << ", deleted_root_containers: {";
    {
        std::lock_guard lock(deleted_root_containers->mutex);
        bool first = true;
        for (const ContainerID& id : deleted_root_containers->ids) {
            os << (first ? "" : ", ") << id.to_string();
            first = false;
        }
    }
    os << "}, hide_empty_root_containers: " << (hide_empty_root_containers->load() ? "true" : "false")
       << " }";
    return os.str();
}

void DefaultRandom::fill_byte(std::span<std::uint8_t> buffer) {
    if (buffer.empty()) {
        return;
    }
    if (buffer.size() > static_cast<std::size_t>(INT_MAX) ||
        RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        panic("the secure random source failed");
    }
}

PeerID random_peer() {
    std::uint8_t bytes[8] = {};
    DefaultRandom().fill_byte(bytes);
    PeerID peer = 0;
    for (int i = 7; i >= 0; --i) {
        peer = (peer << 8) | bytes[i];
    }
    return peer;
}

} // namespace kivo
