#pragma once

// Encoders and decoders of the application's JSON files.
//
// A value type T takes part by specialising JSONCoder next to its declaration:
//
//   template <> struct JSONCoder<Link> {
//       static void encode(const Link& value, const JSONEncoder& encoder, nlohmann::json& out);
//       [[nodiscard]] static std::expected<Link, JSONError> decode(const nlohmann::json& value,
//                                                                  const JSONDecoder& decoder);
//   };
//
// and implementing both in its .cpp with the helpers of
// VornCore/JSON/detail/JSONValueCoding.h. Encoding itself never fails; the
// writer rejects what JSON cannot hold (a non-finite number) when the bytes
// are made. Dates go through the coder in use (ISO 8601 text, or the legacy
// number of seconds since 2001-01-01).
//
// A coder that also declares `static constexpr bool streamsJSON = true;`
// adds the pair
//
//       static void encode(const Link& value, const JSONEncoder& encoder, JSONStreamWriter& out);
//       [[nodiscard]] static std::expected<Link, JSONError> decode(const JSONNode& value,
//                                                                  const JSONDecoder& decoder);
//
// which write the same text and read the same values and errors without
// building a nlohmann::json (VORN_STREAMED_JSON_CODER declares all four; one
// template body serves both forms, see JSONValueCoding.h). encode() and decode() of bytes then take that
// path; a stream that fails is written again as a built value for the error and its coding path, and text the
// fast parser does not take is read by the general one.
//
// A coder may be used from any thread. Copies of a coder share its date
// formatter, whose buffer is used only under its lock.

#include "VornCore/JSON/Date.h"
#include "VornCore/JSON/JSONError.h"
#include "VornCore/JSON/JSONTree.h"
#include "VornCore/JSON/JSONWriter.h"

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class JSONEncoder;
class JSONDecoder;
class CoderDateFormatter;

template <class T>
struct JSONCoder;

namespace detail {
// The coder of T reads JSONNode and writes JSONStreamWriter as well.
template <class T>
concept StreamsJSON = requires {
    requires JSONCoder<T>::streamsJSON;
};
} // namespace detail

enum class JSONDateStrategy {
    iso8601,                   // "2025-03-14T09:26:53.589Z" through the coder's own locked formatter
    secondsSinceReferenceDate, // a JSON number, the default of the platform coders
};

class JSONEncoder {
public:
    struct OutputFormatting {
        bool prettyPrinted = false;
        bool sortedKeys = false; // keys are always sorted; kept to state what the caller asked for
    };

    JSONEncoder(OutputFormatting formatting, JSONDateStrategy dateStrategy);

    const OutputFormatting& outputFormatting() const { return formatting_; }
    JSONDateStrategy dateStrategy() const { return dateStrategy_; }

    void encodeDate(Date date, nlohmann::json& out) const;
    void encodeDate(Date date, JSONStreamWriter& out) const;

    // The bytes of a value: UTF-8 JSON text.
    template <class T>
    [[nodiscard]] std::expected<std::string, JSONError> encode(const T& value) const {
        if constexpr (detail::StreamsJSON<T>) {
            // The text is reserved at the size of the last one of this type
            // and layout: growing a large text by doubling copies it and
            // touches fresh memory at every step.
            static std::atomic<std::size_t> lastSize[2];
            auto& last = lastSize[formatting_.prettyPrinted ? 1 : 0];
            const std::size_t hint = last.load(std::memory_order_relaxed);
            JSONStreamWriter stream(writeOptions(), hint + hint / 16);
            JSONCoder<T>::encode(value, *this, stream);
            if (!stream.failed()) {
                auto text = stream.finish();
                last.store(text->size(), std::memory_order_relaxed);
                return text;
            }
        }
        return encodeWith([&](nlohmann::json& out) { JSONCoder<T>::encode(value, *this, out); });
    }

    // Writes an already built JSON value with this encoder's layout.
    [[nodiscard]] std::expected<std::string, JSONError> write(const nlohmann::json& value) const;

private:
    [[nodiscard]] std::expected<std::string, JSONError>
    encodeWith(const std::function<void(nlohmann::json&)>& build) const;
    JSONWriteOptions writeOptions() const { return {.prettyPrinted = formatting_.prettyPrinted}; }

    OutputFormatting formatting_;
    JSONDateStrategy dateStrategy_;
    std::shared_ptr<CoderDateFormatter> dates_;
};

class JSONDecoder {
public:
    explicit JSONDecoder(JSONDateStrategy dateStrategy);

    JSONDateStrategy dateStrategy() const { return dateStrategy_; }

    [[nodiscard]] std::expected<Date, JSONError> decodeDate(const nlohmann::json& value) const;
    [[nodiscard]] std::expected<Date, JSONError> decodeDate(const JSONNode& value) const;

    template <class T>
    [[nodiscard]] std::expected<T, JSONError> decode(std::string_view bytes) const {
        if constexpr (detail::StreamsJSON<T>) {
            if (auto tree = JSONTree::parse(bytes)) {
                auto value = JSONCoder<T>::decode(tree->root(), *this);
                if (value || !tree->mayHoldNegativeZero())
                    return value;
            }
        }
        std::optional<std::expected<T, JSONError>> result;
        auto parsed = parse(
            bytes, [&](const nlohmann::json& root) { result.emplace(JSONCoder<T>::decode(root, *this)); });
        if (!parsed)
            return std::unexpected(std::move(parsed).error());
        return std::move(*result);
    }

    // The same from text parsed already, so that one parse serves several reads.
    template <class T>
    [[nodiscard]] std::expected<T, JSONError> decodeValue(const nlohmann::json& root) const {
        return JSONCoder<T>::decode(root, *this);
    }

    // Parses UTF-8 JSON text and hands the root to `use`; fails with
    // "The given data was not valid JSON." and the parser's detail.
    [[nodiscard]] static std::expected<void, JSONError>
    parse(std::string_view bytes, const std::function<void(const nlohmann::json&)>& use);
    // The same, giving the root itself (for callers that change it).
    [[nodiscard]] static std::expected<nlohmann::json, JSONError> parseValue(std::string_view bytes);

private:
    JSONDateStrategy dateStrategy_;
    std::shared_ptr<CoderDateFormatter> dates_;
};

namespace detail {
// The error for a value that should have been an array.
[[nodiscard]] JSONError notAnArray(const nlohmann::json& value);
[[nodiscard]] JSONError notAnArray(const JSONNode& value);

// The array loops of the coders, inlined for each element type: a list of a
// hundred thousand stroke points costs no call through a type-erased function
// per element. `Json` is nlohmann::json; it is a parameter so that this header
// needs only its forward declaration.
template <class T, class Json, class Encode>
void encodeArray(const std::vector<T>& values, Json& out, Encode&& encode) {
    out = Json::array();
    auto& array = out.template get_ref<typename Json::array_t&>();
    array.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        encode(values[i], array[i]);
}

template <class T, class Json, class Decode>
[[nodiscard]] std::expected<std::vector<T>, JSONError> decodeArray(const Json& value, Decode&& decode) {
    if (!value.is_array())
        return std::unexpected(notAnArray(value));
    std::vector<T> out;
    out.reserve(value.size());
    std::size_t i = 0;
    for (const auto& e : value) {
        auto element = decode(e);
        if (!element) {
            element.error().atIndex(i);
            return std::unexpected(std::move(element).error());
        }
        out.push_back(std::move(*element));
        ++i;
    }
    return out;
}
} // namespace detail

// The members of a JSONCoder<T> with both forms.
#define VORN_STREAMED_JSON_CODER(T)                                                                          \
    static constexpr bool streamsJSON = true;                                                                \
    static void encode(const T& value, const JSONEncoder& encoder, nlohmann::json& out);                     \
    static void encode(const T& value, const JSONEncoder& encoder, JSONStreamWriter& out);                   \
    [[nodiscard]] static std::expected<T, JSONError> decode(const nlohmann::json& value,                     \
                                                            const JSONDecoder& decoder);                     \
    [[nodiscard]] static std::expected<T, JSONError> decode(const JSONNode& value, const JSONDecoder& decoder)

// Arrays of any coded type.
template <class T>
struct JSONCoder<std::vector<T>> {
    static constexpr bool streamsJSON = detail::StreamsJSON<T>;

    template <class Json>
    static void encode(const std::vector<T>& values, const JSONEncoder& encoder, Json& out) {
        detail::encodeArray(values, out, [&](const T& v, Json& e) { JSONCoder<T>::encode(v, encoder, e); });
    }
    static void encode(const std::vector<T>& values, const JSONEncoder& encoder,
                       JSONStreamWriter& out) requires streamsJSON {
        out.beginArray();
        for (const T& v : values)
            JSONCoder<T>::encode(v, encoder, out);
        out.endArray();
    }
    template <class Json>
    [[nodiscard]] static std::expected<std::vector<T>, JSONError> decode(const Json& value,
                                                                         const JSONDecoder& decoder) {
        return detail::decodeArray<T>(value, [&](const Json& e) { return JSONCoder<T>::decode(e, decoder); });
    }
};

} // namespace vorn
