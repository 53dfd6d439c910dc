#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "VornCore/Base/UUIDText.h"

#include "VornCore/Vault/PathUtils.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <ostream>

namespace vorn {

namespace {

// The QString forms of the raw values (the template is named explicitly:
// the QString overloads below would otherwise be chosen).
template <RawRepresentable E>
QString rawText(E value) {
    const std::string_view raw = rawValue<E>(value);
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

template <RawRepresentable E>
std::optional<E> fromRaw(const QString& raw) {
    return fromRawValue<E>(raw.toStdString());
}

// The local path without a trailing separator (except for "/").
QString localPath(const QUrl& url) {
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastPathComponent(const QString& path) {
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The path extension as the platform reads it: the text after the last "."
// of the last component, none when the dot leads the name or ends it.
QString vaultItemPathExtension(const QString& name) {
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QDateTime orNow(const QDateTime& date, const QDateTime& now) {
    return date.isValid() ? date : now;
}

std::expected<QFileInfo, FileAttributesError> attributes(const QUrl& url) {
    QFileInfo info(localPath(url));
    if (!url.isLocalFile() || (!info.exists() && !info.isSymLink()))
        return std::unexpected(FileAttributesError{
            QStringLiteral("The file “%1” couldn’t be opened because there is no such file.")
                .arg(lastPathComponent(localPath(url)))});
    return info;
}

// Localised, case-insensitive order.
QCollator nameCollator() {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The order of the system's file browser: runs of digits compare by their
// value, everything between them through the collator. Done by hand because
// not every collator backend has a numeric mode.
int standardCompare(const QString& a, const QString& b) {
    // One collator per thread: building one costs more than a comparison.
    static thread_local const QCollator collator = nameCollator();
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit(), digitB = b[j].isDigit();
        qsizetype endA = i, endB = j;
        while (endA < a.size() && a[endA].isDigit() == digitA)
            ++endA;
        while (endB < b.size() && b[endB].isDigit() == digitB)
            ++endB;
        const QString runA = a.mid(i, endA - i), runB = b.mid(j, endB - j);
        int order = 0;
        if (digitA && digitB) {
            // Compare by value: leading zeros dropped, then length, then digits.
            QString valueA = runA, valueB = runB;
            while (valueA.size() > 1 && valueA.startsWith(QLatin1Char('0')))
                valueA.remove(0, 1);
            while (valueB.size() > 1 && valueB.startsWith(QLatin1Char('0')))
                valueB.remove(0, 1);
            order = valueA.size() != valueB.size() ? (valueA.size() < valueB.size() ? -1 : 1)
                                                   : valueA.compare(valueB);
        } else {
            order = collator.compare(runA, runB);
        }
        if (order != 0)
            return order < 0 ? -1 : 1;
        i = endA;
        j = endB;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

int compareNamesForBrowsing(const QString& a, const QString& b) {
    return standardCompare(a, b);
}

QString rawValue(FileType type) {
    return rawText(type);
}

std::optional<FileType> fileTypeFromRawValue(const QString& raw) {
    return fromRaw<FileType>(raw);
}

FileType fileTypeFromExtension(const QString& extension) {
    const QString ext = extension.toLower();
    static const QSet<QString> canvas{QStringLiteral("vorncanvas"), QStringLiteral("json")};
    static const QSet<QString> note{QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt")};
    static const QSet<QString> asset{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                     QStringLiteral("gif"), QStringLiteral("heic"), QStringLiteral("pdf"),
                                     QStringLiteral("mp4"), QStringLiteral("mov")};
    if (canvas.contains(ext))
        return FileType::canvas;
    if (note.contains(ext))
        return FileType::note;
    if (asset.contains(ext))
        return FileType::asset;
    return FileType::other;
}

std::ostream& operator<<(std::ostream& os, FileType type) {
    return os << rawValue(type).toStdString();
}

QString rawValue(SortOption option) {
    return rawText(option);
}

std::optional<SortOption> sortOptionFromRawValue(const QString& raw) {
    return fromRaw<SortOption>(raw);
}

QString rawValue(FileTypeFilter filter) {
    return rawText(filter);
}

std::optional<FileTypeFilter> fileTypeFilterFromRawValue(const QString& raw) {
    return fromRaw<FileTypeFilter>(raw);
}

QString rawValue(VaultSection section) {
    return rawText(section);
}

std::optional<VaultSection> vaultSectionFromRawValue(const QString& raw) {
    return fromRaw<VaultSection>(raw);
}

QString keyFolderName(VaultSection section) {
    return section == VaultSection::canvases ? QStringLiteral("Canvases") : QStringLiteral("Files");
}

bool isKeyFolderName(const QString& name) {
    return name == QLatin1String("Canvases") || name == QLatin1String("Files");
}

bool sectionContains(VaultSection section, const QUrl& url, const QUrl& vaultRoot) {
    const QString base = PathUtils::canonicalVaultPath(vaultRoot) + QLatin1Char('/') + keyFolderName(section);
    const QStringList baseParts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList parts = PathUtils::canonicalVaultPath(url).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < baseParts.size())
        return false;
    return std::equal(baseParts.begin(), baseParts.end(), parts.begin());
}

std::expected<FileItem, FileAttributesError> FileItem::fromURL(const QUrl& url) {
    auto info = attributes(url);
    if (!info)
        return std::unexpected(info.error());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FileItem item;
    item.name = lastPathComponent(localPath(url));
    QString extension = vaultItemPathExtension(item.name);
    const bool isDirectory = info->isDir();
    if (extension.isEmpty() && isDirectory) {
        const QStringList pieces = item.name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        if (pieces.size() >= 2)
            extension = pieces.last();
    }
    const FileType byExtension = fileTypeFromExtension(extension);
    if (isDirectory)
        item.type = byExtension == FileType::canvas ? FileType::canvas : FileType::folder;
    else
        item.type = byExtension;
    item.size = info->size();
    item.dateCreated = orNow(info->birthTime(), now);
    item.dateModified = orNow(info->lastModified(), now);
    if (item.type == FileType::canvas) {
        const QString preview = localPath(url) + QStringLiteral("/canvas_preview.jpg");
        if (QFileInfo::exists(preview))
            item.thumbnailPath = QUrl::fromLocalFile(preview);
    }
    item.id = QUuid::createUuid();
    item.path = url;
    return item;
}

QString FileItem::displayName() const {
    if (type == FileType::canvas && canvasTitle && !canvasTitle->isEmpty())
        return *canvasTitle;
    if (type == FileType::folder)
        return name;
    const QString extension = vaultItemPathExtension(name);
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

bool FileItem::sortsBefore(const FileItem& a, const FileItem& b, SortOption by) {
    switch (by) {
    case SortOption::name:
        return standardCompare(a.name, b.name) > 0;
    case SortOption::dateModified:
        return a.dateModified > b.dateModified;
    case SortOption::dateCreated:
        return a.dateCreated > b.dateCreated;
    case SortOption::size:
        return a.size > b.size;
    }
    return false;
}

std::expected<FolderItem, FileAttributesError> FolderItem::fromURL(const QUrl& url) {
    auto info = attributes(url);
    if (!info)
        return std::unexpected(info.error());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FolderItem item;
    item.name = lastPathComponent(localPath(url));
    item.dateCreated = orNow(info->birthTime(), now);
    item.dateModified = orNow(info->lastModified(), now);
    item.isKeyFolder = isKeyFolderName(item.name);
    // A failed listing is an empty one.
    item.childCount =
        static_cast<int>(QDir(localPath(url))
                             .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                             .size());
    item.path = url;
    item.isRootFolder = false;
    return item;
}

bool FolderItem::sortsBefore(const FolderItem& a, const FolderItem& b, SortOption by) {
    switch (by) {
    case SortOption::name:
        return standardCompare(a.name, b.name) > 0;
    case SortOption::dateModified:
        return a.dateModified > b.dateModified;
    case SortOption::dateCreated:
        return a.dateCreated > b.dateCreated;
    case SortOption::size:
        return a.childCount > b.childCount;
    }
    return false;
}

std::ostream& operator<<(std::ostream& os, const FileItem& item) {
    return os << "FileItem(" << item.name.toStdString() << ", " << item.type << ", "
              << item.path.toString().toStdString() << ")";
}

std::ostream& operator<<(std::ostream& os, const FolderItem& item) {
    return os << "FolderItem(" << item.name.toStdString() << ", " << item.path.toString().toStdString()
              << ", children " << item.childCount << (item.isKeyFolder ? ", key" : "") << ")";
}

const QString& VaultEntry::name() const {
    return std::visit([](const auto& item) -> const QString& { return item.name; }, value_);
}

const QUrl& VaultEntry::path() const {
    return std::visit([](const auto& item) -> const QUrl& { return item.path; }, value_);
}

QString VaultEntry::id() const {
    if (const auto* f = folder())
        return QStringLiteral("folder-") + f->path.toString();
    return QStringLiteral("file-") + UUIDText::upperCase(file()->id);
}

QString VaultEntry::iconName() const {
    if (const auto* f = folder())
        return f->isKeyFolder ? QStringLiteral("folder.badge.gearshape") : QStringLiteral("folder.fill");
    switch (file()->type) {
    case FileType::canvas:
        return QStringLiteral("square.on.square");
    case FileType::note:
        return QStringLiteral("doc.text");
    case FileType::asset:
        return QStringLiteral("photo");
    case FileType::folder:
        return QStringLiteral("folder");
    case FileType::other:
        return QStringLiteral("doc");
    }
    return QStringLiteral("doc");
}

std::vector<VaultEntry> VaultEntry::sortedEntries(const std::vector<FolderItem>& folders,
                                                  const std::vector<FileItem>& files) {
    std::vector<VaultEntry> entries;
    entries.reserve(folders.size() + files.size());
    for (const auto& folder : folders)
        entries.emplace_back(folder);
    for (const auto& file : files)
        entries.emplace_back(file);
    const QCollator collator = nameCollator();
    std::stable_sort(entries.begin(), entries.end(), [&](const VaultEntry& a, const VaultEntry& b) {
        return collator.compare(a.name(), b.name()) < 0;
    });
    return entries;
}

std::ostream& operator<<(std::ostream& os, const VaultEntry& entry) {
    if (const auto* f = entry.folder())
        return os << *f;
    return os << *entry.file();
}

} // namespace vorn
