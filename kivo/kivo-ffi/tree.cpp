#include "kivo-ffi/tree.h"

namespace kivo::ffi {

namespace {
template <class F>
auto tree_call(F&& f) {
    return guard([&] { return lift(f()); });
}
} // namespace

std::optional<Error> KivoTree::index_refusal(const char* method) const {
    if (!f_.is_attached()) {
        return Error::from(kivo::KivoError(kivo::KivoError::MisuseDetachedContainer{method}));
    }
    if (!f_.is_fractional_index_enabled()) {
        return Error::from(
            kivo::KivoError(kivo::KivoTreeError(kivo::KivoTreeError::FractionalIndexNotEnabled{})));
    }
    return std::nullopt;
}

Result<TreeID> KivoTree::create(const TreeParentId& parent) const {
    return tree_call([&] { return f_.create(parent); });
}

Result<TreeID> KivoTree::create_at(const TreeParentId& parent, std::uint32_t index) const {
    return guard([&]() -> Result<TreeID> {
        if (auto refused = index_refusal("create_at")) {
            return std::unexpected(std::move(*refused));
        }
        return lift(f_.create_at(parent, index));
    });
}

Result<void> KivoTree::mov(TreeID target, const TreeParentId& parent) const {
    return tree_call([&] { return f_.mov(target, parent); });
}

Result<void> KivoTree::mov_to(TreeID target, const TreeParentId& parent, std::uint32_t to) const {
    return guard([&]() -> Result<void> {
        if (auto refused = index_refusal("mov_to")) {
            return std::unexpected(std::move(*refused));
        }
        return lift(f_.mov_to(target, parent, to));
    });
}

Result<void> KivoTree::mov_after(TreeID target, TreeID after) const {
    return guard([&]() -> Result<void> {
        if (auto refused = index_refusal("mov_after")) {
            return std::unexpected(std::move(*refused));
        }
        return lift(f_.mov_after(target, after));
    });
}

Result<void> KivoTree::mov_before(TreeID target, TreeID before) const {
    return guard([&]() -> Result<void> {
        if (auto refused = index_refusal("mov_before")) {
            return std::unexpected(std::move(*refused));
        }
        return lift(f_.mov_before(target, before));
    });
}

Result<void> KivoTree::delete_(TreeID target) const {
    return tree_call([&] { return f_.delete_(target); });
}

Result<TreeParentId> KivoTree::parent(TreeID target) const {
    return guard([&]() -> Result<TreeParentId> {
        auto p = f_.parent(target);
        if (!p) {
            return std::unexpected(Error::from(
                kivo::KivoError(kivo::KivoTreeError(kivo::KivoTreeError::TreeNodeNotExist{target}))));
        }
        return *p;
    });
}

Result<std::optional<std::vector<TreeID>>> KivoTree::children(const TreeParentId& parent) const {
    return guard([&] { return f_.children(parent); });
}

Result<std::optional<std::uint32_t>> KivoTree::children_num(const TreeParentId& parent) const {
    return guard([&]() -> std::optional<std::uint32_t> {
        auto c = f_.children(parent);
        return c ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(c->size())) : std::nullopt;
    });
}

Result<bool> KivoTree::contains(TreeID target) const {
    return guard([&] { return f_.contains(target); });
}

Result<bool> KivoTree::is_node_deleted(TreeID target) const {
    return tree_call([&] { return f_.is_node_deleted(target); });
}

Result<std::vector<TreeID>> KivoTree::nodes() const {
    return guard([&] { return f_.nodes(); });
}

Result<std::vector<TreeID>> KivoTree::roots() const {
    return guard([&] { return f_.roots(); });
}

Result<std::shared_ptr<KivoMap>> KivoTree::get_meta(TreeID target) const {
    return guard([&]() -> Result<std::shared_ptr<KivoMap>> {
        auto m = f_.get_meta(target);
        if (!m) {
            return std::unexpected(Error::from(m.error()));
        }
        return std::make_shared<KivoMap>(std::move(*m));
    });
}

Result<std::optional<ID>> KivoTree::get_last_move_id(TreeID target) const {
    return guard([&] { return f_.get_last_move_id(target); });
}

Result<std::optional<std::string>> KivoTree::fractional_index(TreeID target) const {
    return guard([&] { return f_.fractional_index(target); });
}

Result<bool> KivoTree::is_fractional_index_enabled() const {
    return guard([&] { return f_.is_attached() && f_.is_fractional_index_enabled(); });
}

Result<void> KivoTree::enable_fractional_index(std::uint8_t jitter) const {
    return guard([&] {
        if (f_.is_attached()) {
            f_.enable_fractional_index(jitter);
        }
    });
}

Result<void> KivoTree::disable_fractional_index() const {
    return guard([&] {
        if (f_.is_attached()) {
            f_.disable_fractional_index();
        }
    });
}

Result<KivoValue> KivoTree::get_value_with_meta() const {
    return guard([&] { return KivoValue::from(f_.get_value_with_meta()); });
}

} // namespace kivo::ffi
