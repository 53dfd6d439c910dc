#include "VornCore/JSON/JSONCoder.h"

#include "VornCore/JSON/ISO8601DateFormatter.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

namespace vorn {

// The date formatter of one coder. Formatting into its buffer runs under
// `lock`, and nothing else is done while it is held; writing to a stream and
// reading use no state of the formatter and take no lock.
class CoderDateFormatter {
public:
    std::string string(Date d) {
        std::lock_guard guard(lock);
        return formatter.string(d);
    }
    void write(Date d, JSONStreamWriter& out) {
        char text[ISO8601DateFormatter::maxLength];
        out.string(std::string_view(text, ISO8601DateFormatter::format(d, text)));
    }
    std::optional<Date> date(std::string_view text) const { return formatter.date(text); }

private:
    std::mutex lock;
    ISO8601DateFormatter formatter;
};

JSONEncoder::JSONEncoder(OutputFormatting formatting, JSONDateStrategy dateStrategy)
    : formatting_(formatting), dateStrategy_(dateStrategy), dates_(std::make_shared<CoderDateFormatter>()) {}

void JSONEncoder::encodeDate(Date date, nlohmann::json& out) const {
    if (dateStrategy_ == JSONDateStrategy::iso8601)
        out = dates_->string(date);
    else
        out = date.secondsSinceReferenceDate;
}

void JSONEncoder::encodeDate(Date date, JSONStreamWriter& out) const {
    if (dateStrategy_ == JSONDateStrategy::iso8601)
        dates_->write(date, out);
    else
        out.number(date.secondsSinceReferenceDate);
}

std::expected<std::string, JSONError> JSONEncoder::write(const nlohmann::json& value) const {
    return JSONWriter::write(value, JSONWriteOptions{.prettyPrinted = formatting_.prettyPrinted});
}

std::expected<std::string, JSONError>
JSONEncoder::encodeWith(const std::function<void(nlohmann::json&)>& build) const {
    nlohmann::json root;
    build(root);
    return write(root);
}

JSONDecoder::JSONDecoder(JSONDateStrategy dateStrategy)
    : dateStrategy_(dateStrategy), dates_(std::make_shared<CoderDateFormatter>()) {}

namespace {

// Both value forms read dates alike.
template <class Json>
std::expected<Date, JSONError> decodeCoderDate(const Json& value, const JSONDecoder& decoder,
                                               CoderDateFormatter& dates) {
    if (decoder.dateStrategy() == JSONDateStrategy::secondsSinceReferenceDate) {
        auto seconds = jsoncoding::ValueCoding<double>::decode(value, decoder);
        if (!seconds)
            return std::unexpected(std::move(seconds).error());
        return Date{*seconds};
    }
    if (!value.is_string())
        return std::unexpected(JSONError::typeMismatch("String", jsoncoding::foundTypeName(value)));
    const std::string_view text = jsoncoding::textOf(value);
    if (auto d = dates.date(text))
        return *d;
    return std::unexpected(JSONError::dataCorrupted("Invalid date format: " + std::string(text)));
}

} // namespace

std::expected<Date, JSONError> JSONDecoder::decodeDate(const nlohmann::json& value) const {
    return decodeCoderDate(value, *this, *dates_);
}

std::expected<Date, JSONError> JSONDecoder::decodeDate(const JSONNode& value) const {
    return decodeCoderDate(value, *this, *dates_);
}

std::expected<nlohmann::json, JSONError> JSONDecoder::parseValue(std::string_view bytes) {
    nlohmann::json root =
        nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded())
        return std::unexpected(JSONError::dataCorrupted("The given data was not valid JSON."));
    return root;
}

std::expected<void, JSONError> JSONDecoder::parse(std::string_view bytes,
                                                  const std::function<void(const nlohmann::json&)>& use) {
    auto root = parseValue(bytes);
    if (!root)
        return std::unexpected(std::move(root).error());
    use(*root);
    return {};
}

namespace detail {

JSONError notAnArray(const nlohmann::json& value) {
    return JSONError::typeMismatch("Array", jsoncoding::foundTypeName(value));
}

JSONError notAnArray(const JSONNode& value) {
    return JSONError::typeMismatch("Array", jsoncoding::foundTypeName(value));
}

} // namespace detail

} // namespace vorn
