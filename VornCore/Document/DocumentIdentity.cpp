#include "VornCore/Document/DocumentIdentity.h"

#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "VornCore/Text/TextTrimming.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace vorn::DocumentIdentity {

namespace {

const QString kDelimiter = QStringLiteral("---");

bool isDelimiter(const QString& line) {
    return text::trimmingWhitespaceAndNewlines(line) == kDelimiter;
}

QStringList linesOf(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

QString trimmingQuotes(QString s) {
    auto isQuote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
    while (!s.isEmpty() && isQuote(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && isQuote(s.back()))
        s.chop(1);
    return s;
}

std::optional<QUuid> parseUUIDText(const QString& text) {
    return jsoncoding::parseUUID(text.toStdString());
}

// Reads the root "id" member of a JSON document without building the
// document: the members before it are stepped over by their brackets and
// strings alone, and the scan stops at the identity. For valid JSON the
// answer is the parser's; of two "id" members the first counts. A document
// damaged before the identity gives nothing; damage after it is not seen.
// Reads from memory, or from a device in pieces of a fixed size, so the
// memory one document costs is bounded.
class IdentityScanner {
public:
    explicit IdentityScanner(QByteArrayView bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    explicit IdentityScanner(QIODevice& device) : device_(&device), buffer_(pieceSize, Qt::Uninitialized) {}

    std::optional<QUuid> run() {
        skipByteOrderMark();
        if (nextSignificant() != '{')
            return std::nullopt;
        int c = nextSignificant();
        if (c == '}')
            return std::nullopt;
        for (;;) {
            if (c != '"')
                return std::nullopt;
            std::string key;
            if (!readString(key, keyLimit))
                return std::nullopt;
            if (nextSignificant() != ':')
                return std::nullopt;
            if (key == canvasIdKey) {
                if (nextSignificant() != '"')
                    return std::nullopt;
                std::string value;
                if (!readString(value, valueLimit))
                    return std::nullopt;
                return jsoncoding::parseUUID(value);
            }
            if (!skipValue(nextSignificant()))
                return std::nullopt;
            c = nextSignificant();
            if (c == '}')
                return std::nullopt;
            if (c != ',')
                return std::nullopt;
            c = nextSignificant();
        }
    }

    const std::optional<QString>& readError() const { return readError_; }

private:
    static constexpr qsizetype pieceSize = 64 * 1024;
    // Longer decoded texts cannot be the key "id" or a UUID text.
    static constexpr std::size_t keyLimit = 8;
    static constexpr std::size_t valueLimit = 64;

    // The next byte, or -1 at the end (or after a read error).
    int next() {
        if (at_ == end_ && !refill())
            return -1;
        return static_cast<unsigned char>(*at_++);
    }

    bool refill() {
        if (!device_ || readError_)
            return false;
        const qint64 read = device_->read(buffer_.data(), buffer_.size());
        if (read < 0) {
            readError_ = device_->errorString();
            return false;
        }
        at_ = buffer_.constData();
        end_ = at_ + read;
        return read > 0;
    }

    static bool isStructural(char b) { return b == '"' || b == '{' || b == '[' || b == '}' || b == ']'; }

    static bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    int nextSignificant() {
        int c = next();
        while (isSpace(c))
            c = next();
        return c;
    }

    void skipByteOrderMark() {
        if (at_ == end_ && !refill())
            return;
        // The mark is whole within the first piece or the document is too short to matter.
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0)
            at_ += 3;
    }

    // After the opening quote: the string up to its closing quote, escapes
    // decoded; more than `limit` bytes are read but not kept (the text then
    // ends in a byte no key or UUID has). False for a string cut off.
    bool readString(std::string& out, std::size_t limit) {
        bool overflow = false;
        const auto keep = [&](char c) {
            if (out.size() < limit)
                out.push_back(c);
            else
                overflow = true;
        };
        for (;;) {
            int c = next();
            if (c < 0)
                return false;
            if (c == '"')
                break;
            if (c != '\\') {
                keep(static_cast<char>(c));
                continue;
            }
            c = next();
            switch (c) {
            case '"':
            case '\\':
            case '/':
                keep(static_cast<char>(c));
                break;
            case 'b':
                keep('\b');
                break;
            case 'f':
                keep('\f');
                break;
            case 'n':
                keep('\n');
                break;
            case 'r':
                keep('\r');
                break;
            case 't':
                keep('\t');
                break;
            case 'u': {
                int value = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexDigit(next());
                    if (digit < 0)
                        return false;
                    value = value * 16 + digit;
                }
                // Only plain ASCII can make up "id" or a UUID text.
                keep(value < 0x80 ? static_cast<char>(value) : '\x80');
                break;
            }
            default:
                return false;
            }
        }
        if (overflow)
            out.push_back('\x80');
        return true;
    }

    static int hexDigit(int c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Steps over one value whose first byte is `c`: a container by its
    // brackets (strings inside skipped whole), a scalar up to the byte that
    // ends it, which is put back.
    bool skipValue(int c) {
        if (c == '"')
            return skipString();
        if (c == '{' || c == '[') {
            std::size_t depth = 1;
            for (;;) {
                if (at_ == end_ && !refill())
                    return false;
                // Numbers, commas and the like pass without a look at each kind.
                while (at_ != end_ && !isStructural(*at_))
                    ++at_;
                if (at_ == end_)
                    continue;
                const char b = *at_++;
                if (b == '"') {
                    if (!skipString())
                        return false;
                } else if (b == '{' || b == '[') {
                    ++depth;
                } else if (--depth == 0) {
                    return true;
                }
            }
        }
        if (c < 0 || c == ',' || c == '}' || c == ']' || c == ':')
            return false;
        for (;;) {
            if (at_ == end_ && !refill())
                return !readError_;
            const char b = *at_;
            if (b == ',' || b == '}' || b == ']' || isSpace(static_cast<unsigned char>(b)))
                return true;
            ++at_;
        }
    }

    // After the opening quote, up to and with the closing quote.
    bool skipString() {
        for (;;) {
            if (at_ == end_ && !refill())
                return false;
            // The bulk of a long string: nothing to look at but quotes and backslashes.
            while (at_ != end_) {
                const char b = *at_++;
                if (b == '"')
                    return true;
                if (b == '\\') {
                    if (next() < 0)
                        return false;
                }
            }
        }
    }

    QIODevice* device_ = nullptr;
    QByteArray buffer_;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    std::optional<QString> readError_;
};

} // namespace

std::optional<LineRange> frontmatterBodyRange(const QStringList& lines) {
    if (lines.isEmpty() || !isDelimiter(lines.front()))
        return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (isDelimiter(lines[i]))
            return LineRange{1, i};
    }
    return std::nullopt;
}

std::optional<QString> frontmatterBlock(const QString& markdown) {
    const QStringList lines = linesOf(markdown);
    const auto range = frontmatterBodyRange(lines);
    if (!range)
        return std::nullopt;
    return lines.mid(0, range->upperBound + 1).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString body(const QString& markdown) {
    const QStringList lines = linesOf(markdown);
    const auto range = frontmatterBodyRange(lines);
    if (!range)
        return markdown;
    if (range->upperBound + 1 >= lines.size())
        return QString();
    return lines.mid(range->upperBound + 1).join(QLatin1Char('\n'));
}

std::optional<QUuid> uuid(const QString& markdown) {
    const QStringList lines = linesOf(markdown);
    const auto range = frontmatterBodyRange(lines);
    if (!range)
        return std::nullopt;
    const QString prefix = QString::fromLatin1(frontmatterKey) + QLatin1Char(':');
    for (qsizetype i = range->lowerBound; i < range->upperBound; ++i) {
        QString line = lines[i];
        // Carriage-return line ends: the value must not keep the CR.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = text::trimmingSpacesAndTabs(line);
        if (!line.startsWith(prefix))
            continue;
        const QString value = trimmingQuotes(text::trimmingSpacesAndTabs(line.mid(prefix.size())));
        return parseUUIDText(value);
    }
    return std::nullopt;
}

QString contentFingerprint(const QString& markdown) {
    QStringList kept;
    for (const QString& line : linesOf(body(markdown))) {
        const QString trimmed = text::trimmingSpacesAndTabs(line);
        if (!trimmed.isEmpty())
            kept << trimmed;
    }
    const QByteArray digest =
        QCryptographicHash::hash(kept.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

std::optional<QUuid> uuidInCanvasJSON(const QByteArray& bytes) {
    IdentityScanner scanner(bytes);
    return scanner.run();
}

std::expected<std::optional<QUuid>, QString> uuidInCanvasJSON(QIODevice& device) {
    IdentityScanner scanner(device);
    std::optional<QUuid> found = scanner.run();
    if (scanner.readError())
        return std::unexpected(*scanner.readError());
    return found;
}

std::expected<QByteArray, VaultError> canvasJSON(const QByteArray& bytes, const QUuid& writingUUID) {
    auto root = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded())
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("The given data was not valid JSON.")));
    if (!root.is_object())
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("Canvas JSON root is not an object")));
    root[canvasIdKey] = jsoncoding::uuidString(writingUUID);
    auto written = JSONWriter::write(root);
    if (!written)
        return std::unexpected(
            VaultError::operationFailed(QString::fromStdString(written.error().message())));
    return QByteArray::fromStdString(*written);
}

} // namespace vorn::DocumentIdentity
