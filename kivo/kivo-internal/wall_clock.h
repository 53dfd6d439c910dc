#pragma once
// The wall clock in milliseconds since the Unix epoch, read by commit
// timestamps and the presence stores. Injected so tests control time.
#include <cstdint>
#include <memory>

namespace kivo {

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::int64_t now_ms() const = 0;
};

// Whole seconds x 1000 plus nanoseconds / 1e6, saturating; a clock before
// the epoch reads as 0.
class SystemWallClock final : public WallClock {
public:
    std::int64_t now_ms() const override;
};

std::shared_ptr<const WallClock> system_wall_clock();

// An entry stamped t is outdated when now - t > timeout (an entry exactly
// `timeout` old is current; a future stamp is current).
inline bool presence_outdated(std::int64_t now, std::int64_t stamp, std::int64_t timeout) {
    // Wrapping difference, as in two's-complement 64-bit arithmetic.
    const auto diff =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(stamp));
    return diff > timeout;
}

} // namespace kivo
