#include "kivo-common/columnar_error.h"

namespace kivo {

std::string ColumnarError::to_string() const {
    switch (kind) {
    case Kind::SerializeError:
        return "serialize error: " + message;
    case Kind::ColumnarEncodeError:
        return "`" + message + "` during columnar encoding";
    case Kind::ColumnarDecodeError:
        return "`" + message + "` during columnar decoding";
    case Kind::RleEncodeError:
        return "`" + message + "` during rle encoding";
    case Kind::RleDecodeError:
        return "`" + message + "` during rle decoding";
    case Kind::InvalidStrategy:
        return "invalid strategy code `" + std::to_string(strategy) + "`";
    case Kind::IOError:
        return "io error: " + message;
    case Kind::OverflowError:
        return "overflow error";
    case Kind::Unknown:
        return "unknown data store error";
    }
    return "unknown data store error";
}

std::string ColumnarError::debug_string() const {
    auto quoted = [this](const char* name) { return std::string(name) + "(\"" + message + "\")"; };
    switch (kind) {
    case Kind::SerializeError:
        return quoted("SerializeError");
    case Kind::ColumnarEncodeError:
        return quoted("ColumnarEncodeError");
    case Kind::ColumnarDecodeError:
        return quoted("ColumnarDecodeError");
    case Kind::RleEncodeError:
        return quoted("RleEncodeError");
    case Kind::RleDecodeError:
        return quoted("RleDecodeError");
    case Kind::InvalidStrategy:
        return "InvalidStrategy(" + std::to_string(strategy) + ")";
    case Kind::IOError:
        return quoted("IOError");
    case Kind::OverflowError:
        return "OverflowError";
    case Kind::Unknown:
        return "Unknown";
    }
    return "Unknown";
}

} // namespace kivo
