#include "kivo-internal/value_path.h"

#include <bit>

namespace kivo {

std::optional<ValueOrHandler> KivoValuePath::get_by_key(std::string_view key) const {
    if (const KivoValue* v = value_.get_by_key(key)) {
        return ValueOrHandler(*v);
    }
    return std::nullopt;
}

std::optional<ValueOrHandler> KivoValuePath::get_by_index(int64_t index) const {
    const KivoListValue* list = value_.as_list();
    if (!list) {
        return std::nullopt;
    }
    const size_t n = list->size();
    if (index >= 0) {
        if (static_cast<uint64_t>(index) < n) {
            return ValueOrHandler((*list)[static_cast<size_t>(index)]);
        }
        return std::nullopt;
    }
    // -(INT64_MIN) does not fit: compute the magnitude unsigned.
    const uint64_t m = static_cast<uint64_t>(-(index + 1)) + 1;
    if (m < n) {
        return ValueOrHandler((*list)[n - m]);
    }
    return std::nullopt;
}

std::optional<Handler> KivoValuePath::get_child_by_id(ContainerID) const {
    return std::nullopt;
}

size_t KivoValuePath::length_for_path() const {
    if (const auto* l = value_.as_list()) {
        return l->size();
    }
    if (const auto* m = value_.as_map()) {
        return m->size();
    }
    return 0;
}

void KivoValuePath::for_each_for_path(const std::function<bool(ValueOrHandler)>& callback) const {
    if (const auto* l = value_.as_list()) {
        for (const auto& v : l->get()) {
            if (callback(ValueOrHandler(v))) {
                return;
            }
        }
    } else if (const auto* m = value_.as_map()) {
        for (const auto& [k, v] : m->get()) {
            if (callback(ValueOrHandler(v))) {
                return;
            }
        }
    }
}

size_t estimate_storage_size(const KivoValue& value) {
    switch (value.kind()) {
    case KivoValue::Kind::Null:
    case KivoValue::Kind::Bool:
        return 1;
    case KivoValue::Kind::Double:
        return 8;
    case KivoValue::Kind::I64: {
        auto bits = static_cast<size_t>(std::bit_width(static_cast<uint64_t>(*value.as_i64())));
        return bits / 7 + 1;
    }
    case KivoValue::Kind::String:
        return value.as_string()->size() + 1;
    case KivoValue::Kind::Binary:
        return value.as_binary()->size() + 1;
    case KivoValue::Kind::List: {
        size_t sum = 3;
        for (const auto& v : value.as_list()->get()) {
            sum += estimate_storage_size(v);
        }
        return sum;
    }
    case KivoValue::Kind::Map: {
        size_t sum = 3;
        for (const auto& [k, v] : value.as_map()->get()) {
            sum += k.size() + 3 + estimate_storage_size(v);
        }
        return sum;
    }
    case KivoValue::Kind::Container:
        return 6;
    }
    return 1;
}

} // namespace kivo
