#pragma once
// Failures of the columnar encoding, with their own display texts. The
// engine error converts from them (KivoError::from).
#include <cstdint>
#include <ostream>
#include <string>

namespace kivo {

struct ColumnarError {
    enum class Kind : uint8_t {
        SerializeError,
        ColumnarEncodeError,
        ColumnarDecodeError,
        RleEncodeError,
        RleDecodeError,
        InvalidStrategy,
        IOError,
        OverflowError,
        Unknown,
    };
    Kind kind = Kind::Unknown;
    std::string message;  // inner message, I/O text or serialiser message
    uint8_t strategy = 0; // InvalidStrategy's code

    static ColumnarError make(Kind kind, std::string message = {}) {
        return ColumnarError{kind, std::move(message)};
    }
    static ColumnarError invalid_strategy(uint8_t code) {
        return ColumnarError{Kind::InvalidStrategy, {}, code};
    }

    [[nodiscard]] std::string to_string() const;
    // The variant's name, then its content in parentheses, texts quoted:
    // RleDecodeError("Invalid count"), InvalidStrategy(3), OverflowError.
    [[nodiscard]] std::string debug_string() const;
};

inline std::ostream& operator<<(std::ostream& os, const ColumnarError& e) {
    return os << e.to_string();
}

} // namespace kivo
