#pragma once
// The key-value stores of the engine: the interface, its one implementation
// and the settings every store the engine creates uses (blocks of 4096
// bytes, LZ4, removed keys left out of exported tables).
#include "kivo-kv-store/kv_store.h"
#include "kivo-kv-store/mem_store.h"

namespace kivo {

[[nodiscard]] inline SharedKvStore new_mem_kv_store() {
    return make_shared_kv_store(
        std::make_unique<MemKvStore>(kDefaultKvBlockSize, CompressionType::LZ4, false));
}

} // namespace kivo
