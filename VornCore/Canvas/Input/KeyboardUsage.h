#pragma once

// Keys and modifier flags of canvas input, independent of the window system.
// Key codes are USB HID keyboard usages (page 0x07), so the tool shortcuts and
// the key-command table can name keys by the same numbers on every platform;
// the Qt mapper (QtKeyMapping.h) produces them.

#include <cstdint>

namespace vorn {

enum class KeyboardUsage : std::uint16_t {
    a = 0x04,
    b = 0x05,
    c = 0x06,
    d = 0x07,
    e = 0x08,
    f = 0x09,
    g = 0x0A,
    h = 0x0B,
    i = 0x0C,
    j = 0x0D,
    k = 0x0E,
    l = 0x0F,
    m = 0x10,
    n = 0x11,
    o = 0x12,
    p = 0x13,
    q = 0x14,
    r = 0x15,
    s = 0x16,
    t = 0x17,
    u = 0x18,
    v = 0x19,
    w = 0x1A,
    x = 0x1B,
    y = 0x1C,
    z = 0x1D,
    digit1 = 0x1E,
    digit2 = 0x1F,
    digit3 = 0x20,
    digit4 = 0x21,
    digit5 = 0x22,
    digit6 = 0x23,
    digit7 = 0x24,
    digit8 = 0x25,
    digit9 = 0x26,
    digit0 = 0x27,
    returnOrEnter = 0x28,
    escape = 0x29,
    deleteOrBackspace = 0x2A,
    tab = 0x2B,
    spacebar = 0x2C,
    hyphen = 0x2D,
    equalSign = 0x2E,
    deleteForward = 0x4C,
    rightArrow = 0x4F,
    leftArrow = 0x50,
    downArrow = 0x51,
    upArrow = 0x52,
};

// Modifier flags as a bit set. `command` is the primary shortcut modifier
// (Ctrl on Linux); `control` is the secondary one (the Meta/Super key).
enum class KeyModifier : std::uint32_t {
    none = 0,
    capsLock = 1u << 16,
    shift = 1u << 17,
    control = 1u << 18,
    option = 1u << 19,
    command = 1u << 20,
    numericPad = 1u << 21,
};

struct KeyModifierFlags {
    std::uint32_t bits = 0;

    constexpr KeyModifierFlags() = default;
    constexpr KeyModifierFlags(KeyModifier m) : bits(static_cast<std::uint32_t>(m)) {}
    static constexpr KeyModifierFlags fromBits(std::uint32_t b) {
        KeyModifierFlags f;
        f.bits = b;
        return f;
    }

    constexpr bool contains(KeyModifier m) const { return (bits & static_cast<std::uint32_t>(m)) != 0; }
    constexpr bool isEmpty() const { return bits == 0; }
    constexpr KeyModifierFlags operator|(KeyModifierFlags o) const { return fromBits(bits | o.bits); }
    constexpr KeyModifierFlags without(KeyModifier m) const {
        return fromBits(bits & ~static_cast<std::uint32_t>(m));
    }
    friend constexpr bool operator==(KeyModifierFlags, KeyModifierFlags) = default;
};

constexpr KeyModifierFlags operator|(KeyModifier a, KeyModifier b) {
    return KeyModifierFlags(a) | KeyModifierFlags(b);
}

// Pointer buttons as a bit set: button number n (1-based) is bit n - 1, so
// 1 is the primary, 2 the secondary and 3 the middle button.
struct PointerButtonMask {
    std::uint32_t bits = 0;

    static constexpr PointerButtonMask forButtonNumber(int n) {
        PointerButtonMask m;
        m.bits = (n >= 1 && n <= 32) ? (1u << (n - 1)) : 0u;
        return m;
    }
    static constexpr PointerButtonMask primary() { return forButtonNumber(1); }
    static constexpr PointerButtonMask secondary() { return forButtonNumber(2); }

    constexpr bool contains(PointerButtonMask o) const { return o.bits != 0 && (bits & o.bits) == o.bits; }
    constexpr PointerButtonMask operator|(PointerButtonMask o) const {
        PointerButtonMask m;
        m.bits = bits | o.bits;
        return m;
    }
    friend constexpr bool operator==(PointerButtonMask, PointerButtonMask) = default;
};

} // namespace vorn
