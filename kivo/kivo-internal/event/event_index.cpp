#include "kivo-internal/event/event_index.h"

namespace kivo::event {

std::string Index::to_string() const {
    if (const auto* k = as_key()) {
        return k->key.to_string();
    }
    if (const auto* s = as_seq()) {
        return std::to_string(s->pos);
    }
    return as_node()->node.to_string();
}

std::string Index::debug_string() const {
    if (const auto* k = as_key()) {
        return "Index::Key(\"" + k->key.to_string() + "\")";
    }
    if (const auto* s = as_seq()) {
        return "Index::Seq(" + std::to_string(s->pos) + ")";
    }
    return "Index::Node(" + as_node()->node.to_string() + ")";
}

Index Index::try_from(std::string_view text) {
    bool digits = !text.empty();
    for (char c : text) {
        digits = digits && c >= '0' && c <= '9';
    }
    if (digits) {
        uint64_t v = 0;
        bool overflow = false;
        for (char c : text) {
            auto d = static_cast<uint64_t>(c - '0');
            if (v > (UINT64_MAX - d) / 10) {
                overflow = true;
                break;
            }
            v = v * 10 + d;
        }
        if (!overflow) {
            return Index(Seq{static_cast<size_t>(v)});
        }
    }
    if (auto node = TreeID::try_from(text)) {
        return Index(Node{*node});
    }
    return Index(Key{InternalString(text)});
}

std::string path_to_str(const Path& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += path[i].to_string();
    }
    return out;
}

std::optional<Path> str_to_path(std::string_view text) {
    Path path;
    size_t start = 0;
    while (true) {
        size_t slash = text.find('/', start);
        std::string_view piece =
            text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        path.push_back(Index::try_from(piece));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return path;
}

const char* to_string(EventTriggerKind kind) {
    switch (kind) {
    case EventTriggerKind::Local:
        return "local";
    case EventTriggerKind::Import:
        return "import";
    case EventTriggerKind::Checkout:
        return "checkout";
    }
    return "local";
}

std::ostream& operator<<(std::ostream& os, const Index& index) {
    return os << index.debug_string();
}

} // namespace kivo::event
