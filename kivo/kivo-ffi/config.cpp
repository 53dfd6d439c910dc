#include "kivo-ffi/config.h"

#include <mutex>

namespace kivo::ffi {

std::shared_ptr<StyleConfigMap> StyleConfigMap::new_() {
    return std::make_shared<StyleConfigMap>(std::make_shared<std::shared_mutex>(),
                                            std::make_shared<kivo::StyleConfigMap>());
}

std::shared_ptr<StyleConfigMap> StyleConfigMap::default_rich_text_config() {
    return std::make_shared<StyleConfigMap>(
        std::make_shared<std::shared_mutex>(),
        std::make_shared<kivo::StyleConfigMap>(kivo::StyleConfigMap::default_rich_text_config()));
}

std::optional<StyleConfig> StyleConfigMap::get(std::string_view key) const {
    std::shared_lock lock(*lock_);
    return table_->get(kivo::InternalString(key));
}

Result<void> StyleConfigMap::insert(std::string_view key, StyleConfig value) const {
    std::unique_lock lock(*lock_);
    if (!table_->insert(kivo::InternalString(key), value)) {
        return std::unexpected(Error::kivo("ArgErr", "style key should not contain ':'"));
    }
    return {};
}

kivo::StyleConfigMap StyleConfigMap::to_kivo() const {
    std::shared_lock lock(*lock_);
    return *table_;
}

} // namespace kivo::ffi
