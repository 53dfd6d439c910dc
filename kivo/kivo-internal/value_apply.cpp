// Applying event diffs to plain values (see value.h).
#include "kivo-common/internal_error.h"
#include "kivo-internal/value.h"

namespace kivo {

namespace {

enum class ChildForm { Deep, Shallow };

KivoValue child_value(const ValueOrHandler& v, ChildForm form) {
    const Handler* h = v.as_handler();
    if (h == nullptr) {
        return *v.as_value();
    }
    if (form == ChildForm::Shallow) {
        return KivoValue(h->id());
    }
    auto empty = default_value(h->id().container_type());
    if (!empty) {
        panic("cannot apply a diff with a child container of unknown kind " +
              h->id().container_type().to_string());
    }
    return std::move(*empty);
}

std::size_t char_to_byte_or_stop(std::string_view text, std::size_t chars) {
    auto b = utf8::char_to_byte(text, chars);
    if (!b) {
        panic("text diff position " + std::to_string(chars) + " is past the end of a text of " +
              std::to_string(utf8::count_chars(text)) + " characters");
    }
    return *b;
}

// Replaces [pos, pos + del) (in characters) by `insert`; gives the
// position after the inserted text.
std::size_t splice_chars(std::string& text, std::size_t pos, std::size_t del, const StringSlice& insert) {
    const std::size_t from = char_to_byte_or_stop(text, pos);
    const std::size_t to = char_to_byte_or_stop(text, pos + del);
    text.replace(from, to - from, insert.as_str());
    return pos + insert.length();
}

void apply_text(KivoValue& value, std::span<const Diff> diffs) {
    std::string text(value.as_string()->as_str());
    for (const Diff& diff : diffs) {
        std::size_t pos = 0; // in Unicode scalar values
        if (const auto* sd = std::get_if<StyledTextDiff>(&diff.v)) {
            for (const auto& item : sd->items()) {
                if (item.is_retain()) {
                    pos += item.as_retain().retain;
                } else if (item.is_insert()) {
                    pos = splice_chars(text, pos, 0, item.as_insert().insert);
                } else {
                    splice_chars(text, pos, item.as_delete().delete_, StringSlice());
                }
            }
        } else if (const auto* rope = std::get_if<TextDeltaRope>(&diff.v)) {
            rope->for_each([&](const auto& item) {
                if (const auto* r = item.as_retain()) {
                    pos += r->len;
                } else {
                    const auto* rep = item.as_replace();
                    pos = splice_chars(text, pos, rep->delete_, rep->value);
                }
            });
        } else {
            panic("only a text diff applies to a string value");
        }
    }
    value = KivoValue(KivoStringValue(std::move(text)));
}

void apply_list(KivoValue& value, std::span<const Diff> diffs, ChildForm form) {
    if (!diffs.empty() && std::holds_alternative<TreeDiff>(diffs.front().v)) {
        panic("tree diffs are not applied to values");
    }
    auto& list = value.as_list_mut()->make_mut();
    for (const Diff& diff : diffs) {
        const auto* ld = std::get_if<ListDiff>(&diff.v);
        if (ld == nullptr) {
            panic("only a list diff applies to a list value");
        }
        std::size_t pos = 0;
        for (const ListDiffItem& item : ld->items) {
            if (const auto* r = std::get_if<ListDiffItem::Retain>(&item.v)) {
                pos += r->len;
                continue;
            }
            const auto& rep = std::get<ListDiffItem::Replace>(item.v);
            if (pos > list.size() || rep.delete_ > list.size() - pos) {
                panic("list diff range [" + std::to_string(pos) + ", " + std::to_string(pos + rep.delete_) +
                      ") is past the end of a list of " + std::to_string(list.size()));
            }
            const auto at = list.begin() + static_cast<std::ptrdiff_t>(pos);
            list.erase(at, at + static_cast<std::ptrdiff_t>(rep.delete_));
            std::vector<KivoValue> inserted;
            inserted.reserve(rep.values.size());
            for (const ValueOrHandler& v : rep.values) {
                inserted.push_back(child_value(v, form));
            }
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos),
                        std::make_move_iterator(inserted.begin()), std::make_move_iterator(inserted.end()));
            pos += rep.values.size();
        }
    }
}

void apply_map(KivoValue& value, std::span<const Diff> diffs, ChildForm form) {
    for (const Diff& diff : diffs) {
        const auto* md = std::get_if<ResolvedMapDelta>(&diff.v);
        if (md == nullptr) {
            panic("only a map diff applies to a map value");
        }
        auto& map = value.as_map_mut()->make_mut();
        for (const auto& [key, entry] : md->updated) {
            if (entry.value) {
                map.insert_or_assign(key.to_string(), child_value(*entry.value, form));
            } else {
                map.erase(key.to_string());
            }
        }
    }
}

void apply_with_form(KivoValue& value, std::span<const Diff> diffs, ChildForm form) {
    if (value.is_string()) {
        apply_text(value, diffs);
    } else if (value.is_list()) {
        apply_list(value, diffs, form);
    } else if (value.is_map()) {
        apply_map(value, diffs, form);
    } else {
        panic("a diff cannot be applied to this kind of value: " + value.debug_string());
    }
}

ContainerType target_kind(const Diff& diff) {
    return std::visit(
        [](const auto& d) -> ContainerType {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, ListDiff>) {
                return ContainerType::List;
            } else if constexpr (std::is_same_v<T, StyledTextDiff> || std::is_same_v<T, TextDeltaRope>) {
                return ContainerType::Text;
            } else if constexpr (std::is_same_v<T, ResolvedMapDelta>) {
                return ContainerType::Map;
            } else if constexpr (std::is_same_v<T, TreeDiff>) {
                return ContainerType::Tree;
            } else if constexpr (std::is_same_v<T, CounterDiff>) {
                return ContainerType::Counter;
            } else {
                panic("a diff of an unknown container kind cannot be applied to a value");
            }
        },
        diff.v);
}

ContainerType step_kind(const event::Index& step) {
    if (step.as_key() != nullptr) {
        return ContainerType::Map;
    }
    if (step.as_seq() != nullptr) {
        return ContainerType::List;
    }
    return ContainerType::Tree;
}

} // namespace

void apply_diff(KivoValue& value, std::span<const Diff> diffs) {
    apply_with_form(value, diffs, ChildForm::Deep);
}

void apply_diff_shallow(KivoValue& value, std::span<const Diff> diffs) {
    apply_with_form(value, diffs, ChildForm::Shallow);
}

void apply(KivoValue& value, std::span<const event::Index> path, std::span<const Diff> diffs) {
    if (diffs.empty()) {
        return;
    }
    const ContainerType target = target_kind(diffs.front());
    KivoValue* current = &value;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const ContainerType expected = i + 1 < path.size() ? step_kind(path[i + 1]) : target;
        const event::Index& step = path[i];
        if (const auto* key = step.as_key()) {
            KivoMapValue* map = current->as_map_mut();
            if (map == nullptr) {
                panic("path step " + key->key.to_string() + " meets a value that is not a map");
            }
            auto& entries = map->make_mut();
            auto it = entries.find(key->key.to_string());
            if (it == entries.end()) {
                auto empty = default_value(expected);
                if (!empty) {
                    panic_unreachable();
                }
                it = entries.emplace(key->key.to_string(), std::move(*empty)).first;
            }
            current = &it->second;
        } else if (const auto* seq = step.as_seq()) {
            KivoListValue* list = current->as_list_mut();
            if (list == nullptr) {
                panic("path step " + std::to_string(seq->pos) + " meets a value that is not a list");
            }
            auto& items = list->make_mut();
            if (seq->pos >= items.size()) {
                panic("path step " + std::to_string(seq->pos) + " is past the end of a list of " +
                      std::to_string(items.size()));
            }
            current = &items[seq->pos];
        } else {
            const TreeID node = step.as_node()->node;
            KivoListValue* list = current->as_list_mut();
            if (list == nullptr) {
                panic("tree path step meets a value that is not a list");
            }
            // Tree values name their nodes by the same text form that is
            // compared here, so a node's peer and counter can never be read
            // back swapped.
            const std::string wanted = node.to_string();
            auto& items = list->make_mut();
            KivoValue* chosen = nullptr;
            for (KivoValue& element : items) {
                const KivoValue* id = element.is_map() ? element.get_by_key("id") : nullptr;
                if (id == nullptr || !id->is_string()) {
                    panic("a tree element must be a map with a string \"id\"");
                }
                if (id->as_string()->as_str() == wanted) {
                    chosen = &element;
                    break;
                }
            }
            if (chosen == nullptr) {
                return; // the node is gone
            }
            auto& entries = chosen->as_map_mut()->make_mut();
            auto meta = entries.find("meta");
            if (meta == entries.end()) {
                panic("tree node " + wanted + " has no \"meta\"");
            }
            if (meta->second.is_container()) {
                meta->second = KivoValue(KivoMapValue());
            }
            current = &meta->second;
        }
    }
    apply_diff(*current, diffs);
}

} // namespace kivo
