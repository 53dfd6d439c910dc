#pragma once
// The configuration objects of the object API.
//
// StyleConfigMap is a text style table behind a readers-writer lock; the
// objects taken from one document's configuration share that document's
// live table and lock, a new or preset one has its own. Configure shares
// every setting of a document (merge interval in seconds, timestamp
// recording, the style table): changes through it apply to the document at
// once. fork makes independent copies.
//
// Thread safety: the style table's own lock; the flags and the interval
// are atomics.

#include "kivo-ffi/error.h"
#include "kivo-internal/configure.h"
#include "kivo-internal/richtext/config.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>

namespace kivo::ffi {

using kivo::ExpandType;
using kivo::StyleConfig;

class StyleConfigMap {
public:
    StyleConfigMap(std::shared_ptr<std::shared_mutex> lock, std::shared_ptr<kivo::StyleConfigMap> table)
        : lock_(std::move(lock)), table_(std::move(table)) {}
    // An empty table: no key, no default style.
    [[nodiscard]] static std::shared_ptr<StyleConfigMap> new_();
    // bold, italic, underline expand after; link, highlight, comment, code
    // do not expand; no default style.
    [[nodiscard]] static std::shared_ptr<StyleConfigMap> default_rich_text_config();

    // The key's entry, else the default style, else none.
    [[nodiscard]] std::optional<StyleConfig> get(std::string_view key) const;
    // Adds or replaces; ArgErr "style key should not contain ':'" for such
    // a key, leaving the table as it was.
    [[nodiscard]] Result<void> insert(std::string_view key, StyleConfig value) const;
    // A copy sharing nothing with the object.
    [[nodiscard]] kivo::StyleConfigMap to_kivo() const;

private:
    std::shared_ptr<std::shared_mutex> lock_;
    std::shared_ptr<kivo::StyleConfigMap> table_;
};

class Configure {
public:
    explicit Configure(kivo::Configure c) : c_(std::move(c)) {}

    [[nodiscard]] std::int64_t merge_interval() const { return c_.merge_interval(); }
    void set_merge_interval(std::int64_t interval) const { c_.set_merge_interval(interval); }
    [[nodiscard]] bool record_timestamp() const { return c_.get_record_timestamp(); }
    void set_record_timestamp(bool record) const { c_.set_record_timestamp(record); }
    // Shares this configuration's table and lock.
    [[nodiscard]] std::shared_ptr<StyleConfigMap> text_style_config() const {
        return std::make_shared<StyleConfigMap>(c_.text_style_lock, c_.text_style_config);
    }
    [[nodiscard]] Result<std::shared_ptr<Configure>> fork() const {
        return guard([&] { return std::make_shared<Configure>(c_.fork()); });
    }

private:
    kivo::Configure c_;
};

} // namespace kivo::ffi
