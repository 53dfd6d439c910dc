#pragma once
// Walks over a document's history and a per-container analysis of its state.
//
// travel_change_ancestors (a KivoDoc method) visits the changes that contain
// given ids and every change they depend on, newest last Lamport time first
// (higher peer first on a tie), handing each one's metadata to a callback
// that may stop the walk. No engine lock is held while the callback runs.
//
// DocAnalysis measures each container of the store: its stored size, depth,
// how many atoms of the history touched it, the timestamp of its latest
// change and whether it is still reachable from the root containers.

#include "kivo-common/container_id.h"
#include "kivo-common/id.h"
#include "kivo-internal/pre_commit.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>

namespace kivo {

class KivoDoc;

class ChangeTravelError {
public:
    struct TargetIdNotFound {
        ID id;
    };
    struct TargetVersionNotIncluded {};
    using Variant = std::variant<TargetIdNotFound, TargetVersionNotIncluded>;

    template <class T>
    requires std::is_constructible_v<Variant, T> ChangeTravelError(T v) : v_(std::move(v)) {} // NOLINT

    [[nodiscard]] const Variant& variant() const { return v_; }
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&v_);
    }
    // "Target id not found <id>" or "The shallow history of the doc doesn't
    // include the target version".
    [[nodiscard]] std::string to_string() const;

private:
    Variant v_;
};

struct ContainerAnalysis {
    std::uint32_t stored_size = 0;     // bytes of the stored form
    bool dropped = false;              // not reachable from the root containers
    std::uint32_t depth = 0;           // root containers are 1
    std::uint32_t op_count = 0;        // atoms of the history's operations on it
    Timestamp last_edit_timestamp = 0; // of its latest change; 0 without one
    friend bool operator==(const ContainerAnalysis&, const ContainerAnalysis&) = default;
};

struct DocAnalysis {
    std::unordered_map<ContainerID, ContainerAnalysis> containers;

    // Loads and encodes every container (the encoded forms stay cached in
    // the store, not marked flushed) and walks the whole history once. Takes
    // the op log lock, then the state lock, never both.
    [[nodiscard]] static DocAnalysis analyze(const KivoDoc& doc);

    [[nodiscard]] std::size_t dropped_len() const;
    // Stored forms below 128 bytes.
    [[nodiscard]] std::size_t tiny_container_len() const;
    // Stored forms of 1024 bytes or more.
    [[nodiscard]] std::size_t large_container_len() const;
};

} // namespace kivo
