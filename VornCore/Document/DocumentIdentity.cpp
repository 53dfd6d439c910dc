#include "VornCore/Document/DocumentIdentity.h"

#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "VornCore/Text/TextTrimming.h"

#include <QCryptographicHash>
#include <nlohmann/json.hpp>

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
    const auto root = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto it = root.find(canvasIdKey);
    if (it == root.end() || !it->is_string())
        return std::nullopt;
    return jsoncoding::parseUUID(it->get_ref<const std::string&>());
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
