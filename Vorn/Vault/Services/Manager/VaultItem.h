#pragma once

// What a Vault holds, as the browser shows it: the kind of a file (by
// extension), file and folder rows read from the disk, the entry enumeration
// over both, the browser's choices (section, sort option, type filter) and
// the row orders.
//
// Rows are plain values. The builders read the disk synchronously on the
// calling thread and share no state, so any thread may call them.

#include "VornCore/JSON/RawEnum.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <array>
#include <concepts>
#include <expected>
#include <iosfwd>
#include <optional>
#include <variant>
#include <vector>

namespace vorn {

enum class FileType { canvas, note, asset, folder, other };

template <>
struct RawEnum<FileType> {
    static constexpr std::string_view typeName = "FileType";
    static constexpr std::array<std::string_view, 5> rawValues{"canvas", "note", "asset", "folder", "other"};
};
inline constexpr std::array allFileTypes = allCases<FileType>();

QString rawValue(FileType type);
std::optional<FileType> fileTypeFromRawValue(const QString& raw);
// Classifies an extension after lower-casing: "vorncanvas"/"json" canvas,
// "md"/"markdown"/"txt" note, the image and film extensions asset, every
// other (the empty one too) other. Nothing classifies as folder.
FileType fileTypeFromExtension(const QString& extension);
std::ostream& operator<<(std::ostream& os, FileType type);

enum class SortOption { name, dateModified, dateCreated, size };
template <>
struct RawEnum<SortOption> {
    static constexpr std::string_view typeName = "SortOption";
    static constexpr std::array<std::string_view, 4> rawValues{"name", "dateModified", "dateCreated", "size"};
};
inline constexpr std::array allSortOptions = allCases<SortOption>();
QString rawValue(SortOption option);
std::optional<SortOption> sortOptionFromRawValue(const QString& raw);

enum class FileTypeFilter { all, notesOnly, assetsOnly };
template <>
struct RawEnum<FileTypeFilter> {
    static constexpr std::string_view typeName = "FileTypeFilter";
    static constexpr std::array<std::string_view, 3> rawValues{"all", "notes", "assets"};
};
inline constexpr std::array allFileTypeFilters = allCases<FileTypeFilter>();
QString rawValue(FileTypeFilter filter);
std::optional<FileTypeFilter> fileTypeFilterFromRawValue(const QString& raw);

// The two key folders directly under the Vault root: "Canvases" and "Files".
enum class VaultSection { canvases, files };
template <>
struct RawEnum<VaultSection> {
    static constexpr std::string_view typeName = "VaultSection";
    static constexpr std::array<std::string_view, 2> rawValues{"canvases", "files"};
};
inline constexpr std::array allVaultSections = allCases<VaultSection>();
QString rawValue(VaultSection section);
std::optional<VaultSection> vaultSectionFromRawValue(const QString& raw);
// "Canvases" or "Files".
QString keyFolderName(VaultSection section);
// Whether `url` is the section's key folder of the Vault or lies below it,
// comparing normalised path components exactly.
bool sectionContains(VaultSection section, const QUrl& url, const QUrl& vaultRoot);
// "Canvases" and "Files", exact and case-sensitive.
bool isKeyFolderName(const QString& name);

// The order of the system's file browser: case-insensitive in the user's
// locale, runs of digits compared by their value ("Plan 2" before "Plan 10").
// Negative, zero or positive. Any thread.
int compareNamesForBrowsing(const QString& a, const QString& b);

// The file system's description of why a row could not be read.
struct FileAttributesError {
    QString message;
    friend bool operator==(const FileAttributesError&, const FileAttributesError&) = default;
};

// One file row. `id` is fresh for every row read from the disk, so two reads
// of one file are different rows.
struct FileItem {
    QUuid id;
    QString name;
    QUrl path;
    FileType type = FileType::other;
    qint64 size = 0;
    QDateTime dateCreated;
    QDateTime dateModified;
    std::optional<QUrl> thumbnailPath;
    bool isOutOfSync = false;
    std::optional<QString> canvasTitle;

    // Reads the row of a file (or a canvas package directory) from the disk.
    [[nodiscard]] static std::expected<FileItem, FileAttributesError> fromURL(const QUrl& url);

    // A canvas's non-empty title; a folder's name; otherwise the name
    // without its last extension.
    QString displayName() const;

    // Row order: descending by the option's key (names case-insensitively
    // and numerically in the user's locale, dates latest first, sizes largest first).
    static bool sortsBefore(const FileItem& a, const FileItem& b, SortOption by);

    friend bool operator==(const FileItem&, const FileItem&) = default;
};

// One folder row, identified by its path.
struct FolderItem {
    QString name;
    QUrl path;
    int childCount = 0; // entries directly inside, hidden ones included
    QDateTime dateCreated;
    QDateTime dateModified;
    bool isKeyFolder = false;
    bool isRootFolder = false;

    [[nodiscard]] static std::expected<FolderItem, FileAttributesError> fromURL(const QUrl& url);

    const QUrl& id() const { return path; }

    // Row order as for files; `size` compares child counts.
    static bool sortsBefore(const FolderItem& a, const FolderItem& b, SortOption by);

    friend bool operator==(const FolderItem&, const FolderItem&) = default;
};

std::ostream& operator<<(std::ostream& os, const FileItem& item);
std::ostream& operator<<(std::ostream& os, const FolderItem& item);

// What file and folder rows have in common.
template <typename T>
concept VaultItem = requires(const T& item) {
    { item.name } -> std::convertible_to<QString>;
    { item.path } -> std::convertible_to<QUrl>;
    { item.dateCreated } -> std::convertible_to<QDateTime>;
    { item.dateModified } -> std::convertible_to<QDateTime>;
};
static_assert(VaultItem<FileItem> && VaultItem<FolderItem>);

// A row of the browser: a folder or a file.
class VaultEntry {
public:
    VaultEntry(FolderItem folder) : value_(std::move(folder)) {}
    VaultEntry(FileItem file) : value_(std::move(file)) {}

    bool isFolder() const { return std::holds_alternative<FolderItem>(value_); }
    const FolderItem* folder() const { return std::get_if<FolderItem>(&value_); }
    const FileItem* file() const { return std::get_if<FileItem>(&value_); }

    const QString& name() const;
    const QUrl& path() const;
    // "folder-" + the folder URL's text, or "file-" + the file row's UUID.
    QString id() const;
    QString iconName() const;

    // Folders then files, each in the given order, sorted stably by name in
    // the user's locale, case-insensitively; a folder keeps its place before
    // a file of an equal name.
    static std::vector<VaultEntry> sortedEntries(const std::vector<FolderItem>& folders,
                                                 const std::vector<FileItem>& files);

    friend bool operator==(const VaultEntry&, const VaultEntry&) = default;

private:
    std::variant<FolderItem, FileItem> value_;
};

std::ostream& operator<<(std::ostream& os, const VaultEntry& entry);

} // namespace vorn
