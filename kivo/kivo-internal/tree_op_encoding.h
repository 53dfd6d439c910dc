#pragma once
// A tree operation as the change-block encoder stores it: indices into the
// encoder's peer and position registers instead of full ids and keys.
// A delete moves the node under the deleted-nodes root, peer 2^64 - 1 and
// counter 2147483647.
#include <cstdint>
#include <map>
#include <vector>

#include "kivo-common/id.h"
#include "kivo-internal/op/content.h"

namespace kivo {

// Gives each distinct value an index in first-seen order.
template <typename T>
class ValueRegister {
public:
    size_t register_value(const T& value) {
        auto [it, inserted] = index_.try_emplace(value, values_.size());
        if (inserted) {
            values_.push_back(value);
        }
        return it->second;
    }
    [[nodiscard]] const std::vector<T>& values() const { return values_; }

private:
    std::map<T, size_t> index_;
    std::vector<T> values_;
};

struct RawTreeMove {
    size_t subject_peer_idx = 0;
    Counter subject_cnt = 0;
    bool is_parent_null = false;
    size_t parent_peer_idx = 0;
    Counter parent_cnt = 0;
    size_t position_idx = 0;
    friend bool operator==(const RawTreeMove&, const RawTreeMove&) = default;
};

// The registers of the change-block encoder that tree moves refer to.
struct Registers {
    ValueRegister<PeerID> peer;
    ValueRegister<std::vector<uint8_t>> position;

    [[nodiscard]] RawTreeMove encode_tree_op(const TreeOp& op);
};

inline constexpr TreeID kDeletedTreeRoot{UINT64_MAX, INT32_MAX};

} // namespace kivo
