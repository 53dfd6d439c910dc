#pragma once
// The object API's handle of a movable tree: a forest of nodes, each under
// another node or at the root level, each with a metadata map, ordered
// among siblings by fractional indexes when those are enabled.
//
// The index-based operations (create_at, mov_to, mov_before, mov_after)
// are refused with FractionalIndexNotEnabled while fractional indexes are
// off, and the fractional-index setting belongs to an attached tree only:
// on a detached handle the setting reads false, changing it does nothing
// and the index-based operations are refused with MisuseDetachedContainer.
//
// Thread safety: as the other container handles (container.h).

#include "kivo-ffi/container.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivo::ffi {

class KivoTree : public HandleBase<KivoTree, kivo::facade::KivoTree> {
public:
    using HandleBase::HandleBase;
    [[nodiscard]] static std::shared_ptr<KivoTree> new_() { return std::make_shared<KivoTree>(); }

    [[nodiscard]] Result<TreeID> create(const TreeParentId& parent) const;
    [[nodiscard]] Result<TreeID> create_at(const TreeParentId& parent, std::uint32_t index) const;
    [[nodiscard]] Result<void> mov(TreeID target, const TreeParentId& parent) const;
    [[nodiscard]] Result<void> mov_to(TreeID target, const TreeParentId& parent, std::uint32_t to) const;
    [[nodiscard]] Result<void> mov_after(TreeID target, TreeID after) const;
    [[nodiscard]] Result<void> mov_before(TreeID target, TreeID before) const;
    [[nodiscard]] Result<void> delete_(TreeID target) const;
    // TreeNodeNotExist naming the node when the engine knows no place for it.
    [[nodiscard]] Result<TreeParentId> parent(TreeID target) const;
    [[nodiscard]] Result<std::optional<std::vector<TreeID>>> children(const TreeParentId& parent) const;
    [[nodiscard]] Result<std::optional<std::uint32_t>> children_num(const TreeParentId& parent) const;
    [[nodiscard]] Result<bool> contains(TreeID target) const;
    [[nodiscard]] Result<bool> is_node_deleted(TreeID target) const;
    [[nodiscard]] Result<std::vector<TreeID>> nodes() const;
    [[nodiscard]] Result<std::vector<TreeID>> roots() const;
    [[nodiscard]] Result<std::shared_ptr<KivoMap>> get_meta(TreeID target) const;
    [[nodiscard]] Result<std::optional<ID>> get_last_move_id(TreeID target) const;
    // Upper-case hexadecimal text of the index bytes; none without one.
    [[nodiscard]] Result<std::optional<std::string>> fractional_index(TreeID target) const;
    [[nodiscard]] Result<bool> is_fractional_index_enabled() const;
    [[nodiscard]] Result<void> enable_fractional_index(std::uint8_t jitter) const;
    [[nodiscard]] Result<void> disable_fractional_index() const;
    [[nodiscard]] Result<KivoValue> get_value_with_meta() const;

private:
    // Why an index-based operation may not run now, if it may not.
    [[nodiscard]] std::optional<Error> index_refusal(const char* method) const;
};

} // namespace kivo::ffi
