// Generated Markdown outlines of the stored canvases.
//
// Location: the canvas document <canvas storage>/<relative path>.json has its
// outline at <Vault root>/Canvases/<relative path>.md. Only documents with
// the extension "json" (exactly) inside the canvas storage have one. A file
// at an outline's place that does not begin with CanvasOutline::headerPrefix
// is the user's: it is never overwritten nor removed. Nothing is written,
// read or removed through a link: not when the key folder is one (it is the
// user's then, outlines are skipped), nor when the outline's place or a
// folder on the way to it is one, nor for a canvas document behind a link.

#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocument.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasStorage.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "Vorn/Vault/Services/detail/LocalFiles.h"
#include "VornCore/Canvas/Presentation/CanvasOutline.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vorn {

namespace {

// The file's text when it is valid UTF-8; nothing when missing or unreadable.
std::optional<QString> readUTF8Text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return text::decodeStrictUTF8(file.readAll());
}

// The path extension is exactly "json" (case-sensitive).
bool hasJSONExtension(const QUrl& url) {
    const QString name = detail::lastPathComponent(url);
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.mid(dot + 1) == QLatin1String("json");
}

QString stem(const QString& fileName) {
    const auto dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

// Where an outline may be written, read or removed.
struct OutlinePlace {
    QString path;      // the outline file, no link on the way
    QString keyFolder; // the key folder, resolved
};

// The outline's place, or why there is none: the key folder is a link or
// lies outside the Vault, or a link is on the way to the outline or is the
// outline itself.
std::expected<OutlinePlace, QString> outlinePlace(const QUrl& outline, const QUrl& keyFolder,
                                                  const QUrl& vaultRoot) {
    const QString name = detail::lastPathComponent(outline);
    const auto folder = PathUtils::checkedLocation(keyFolder, {vaultRoot}, PathUtils::LastComponent::kept);
    if (!folder || QFileInfo(folder->path).isSymLink())
        return std::unexpected(QStringLiteral("the key folder “Canvases” is a link"));
    const auto place =
        PathUtils::checkedLocation(outline, {keyFolder}, PathUtils::LastComponent::kept, {keyFolder});
    if (!place)
        return std::unexpected(name + QStringLiteral(" is a link or lies behind one"));
    return OutlinePlace{place->path, folder->path};
}

} // namespace

std::optional<QUrl> VaultManager::outlineURL(const QUrl& canvasURL) const {
    const auto keyFolder = canvasesDirectory();
    const auto storage = canvasStorageDirectory();
    if (!keyFolder || !storage)
        return std::nullopt;
    if (!hasJSONExtension(canvasURL))
        return std::nullopt;
    const auto relative = PathUtils::makeVaultRelativePath(canvasURL, *storage);
    if (!relative)
        return std::nullopt;
    const QString withoutExtension = relative->chopped(5); // ".json"
    return QUrl::fromLocalFile(detail::localPath(*keyFolder) + QLatin1Char('/') + withoutExtension +
                               QStringLiteral(".md"));
}

std::expected<void, VaultError>
VaultManager::writeOutline(const QUrl& canvasURL, const QUuid& canvasID, const std::optional<QString>& title,
                           const std::vector<NoteNode>& nodes, const std::vector<Link>& links,
                           const std::vector<DiagramPrimitive>& diagramPrimitives,
                           const std::vector<Excerpt>& excerpts, const CanvasMarks& marks,
                           const std::vector<InkStroke>& inkStrokes) {
    const auto job = outlineJob(canvasURL, title, excerpts);
    if (!job)
        return {};
    const auto written = writeOutlineFile(*job, canvasID, nodes, links, diagramPrimitives, excerpts, marks,
                                          inkStrokes, atomicFileWriter_);
    if (written.skipped)
        VaultLog::warning(QStringLiteral("Outline skipped: ") + *written.skipped);
    if (written.failure)
        return std::unexpected(*written.failure);
    return {};
}

std::optional<VaultManager::OutlineJob> VaultManager::outlineJob(const QUrl& canvasURL,
                                                                 const std::optional<QString>& title,
                                                                 const std::vector<Excerpt>& excerpts) const {
    const auto outline = outlineURL(canvasURL);
    if (!outline)
        return std::nullopt;
    OutlineJob job;
    job.outline = *outline;
    job.keyFolder = *canvasesDirectory();
    job.vaultRoot = *vaultPath_;
    job.canvasTitle = title ? *title : stem(detail::lastPathComponent(canvasURL));
    for (const auto& excerpt : excerpts) {
        if (!excerpt.noteID || job.noteTitles.contains(*excerpt.noteID))
            continue;
        if (auto note = noteURL(*excerpt.noteID))
            job.noteTitles.emplace(*excerpt.noteID, stem(detail::lastPathComponent(*note)));
    }
    return job;
}

VaultManager::OutlineWrite
VaultManager::writeOutlineFile(const OutlineJob& job, const QUuid& canvasID,
                               const std::vector<NoteNode>& nodes, const std::vector<Link>& links,
                               const std::vector<DiagramPrimitive>& diagramPrimitives,
                               const std::vector<Excerpt>& excerpts, const CanvasMarks& marks,
                               const std::vector<InkStroke>& inkStrokes, const AtomicFileWriter& writer) {
    OutlineWrite result;
    const auto place = outlinePlace(job.outline, job.keyFolder, job.vaultRoot);
    if (!place) {
        result.skipped = place.error();
        return result;
    }
    const QString outlinePath = place->path;
    if (QFileInfo::exists(outlinePath)) {
        const auto text = readUTF8Text(outlinePath);
        if (!text || !CanvasOutline::isGenerated(*text)) {
            result.skipped =
                detail::lastPathComponent(job.outline) + QStringLiteral(" was not generated by Vorn");
            return result;
        }
    }
    const QString text = CanvasOutline::render(canvasID, job.canvasTitle, nodes, diagramPrimitives, marks,
                                               inkStrokes, links, excerpts, job.noteTitles);
    if (auto made = detail::createDirectories(detail::parentFolder(QUrl::fromLocalFile(outlinePath)));
        !made) {
        result.failure = VaultError::operationFailed(made.error().reason);
        return result;
    }
    const QByteArray bytes = text.toUtf8();
    if (auto written =
            writer ? writer(outlinePath, bytes) : detail::writeLocalFileAtomically(outlinePath, bytes);
        !written)
        result.failure = VaultError::operationFailed(written.error().reason);
    return result;
}

std::expected<void, VaultError> VaultManager::writeOutline(const QUrl& canvasURL) {
    const auto canvas = detail::checkedFile(*this, canvasURL);
    if (!canvas)
        return std::unexpected(detail::refusedLocationError(
            *this, canvasURL,
            VaultError::invalidLocation(QStringLiteral("Canvas file lies outside the Vault: ") +
                                        detail::localPath(canvasURL))));
    QFile file(canvas->path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(VaultError::operationFailed(file.errorString()));
    const QByteArray bytes = file.readAll();
    auto data = JSONCodingService().decodeWithFallback<CanvasData>(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!data)
        return std::unexpected(VaultError::operationFailed(QString::fromStdString(data.error().message())));
    auto identity = canvasIdentity(canvasURL);
    if (!identity)
        return std::unexpected(identity.error());
    const auto title = canvasTitle(canvasURL);
    std::vector<InkStroke> ink;
    if (data->strokes)
        for (const auto& [id, payload] : *data->strokes)
            ink.push_back(CanvasDocumentInk::inkStroke(payload));
    return writeOutline(canvasURL, *identity, title, data->nodes, data->links,
                        data->diagramPrimitives.value_or(std::vector<DiagramPrimitive>{}),
                        data->annotationAnchors.value_or(std::vector<Excerpt>{}), data->canvasMarks(), ink);
}

void VaultManager::removeOutline(const QUrl& canvasURL) {
    const auto outline = outlineURL(canvasURL);
    if (!outline)
        return;
    const auto place = outlinePlace(*outline, *canvasesDirectory(), *vaultPath_);
    if (!place)
        return;
    const auto text = readUTF8Text(place->path);
    if (!text || !CanvasOutline::isGenerated(*text))
        return;
    if (auto removed = detail::removeItem(QUrl::fromLocalFile(place->path)); !removed)
        VaultLog::warning(QStringLiteral("Could not remove a canvas outline: ") +
                          removed.error().description());
    const QString stop = PathUtils::standardizedPath(QUrl::fromLocalFile(place->keyFolder));
    QString folder = QFileInfo(place->path).absolutePath();
    while (true) {
        if (PathUtils::standardizedPath(QUrl::fromLocalFile(folder)) == stop)
            return;
        QDir dir(folder);
        if (!dir.exists() ||
            !dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
            return;
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return;
        QDir().rmdir(folder);
        folder = parent;
    }
}

void VaultManager::relocateOutlines(const QUrl& from, const QUrl& to) {
    const auto storage = canvasStorageDirectory();
    if (!storage || !PathUtils::isPath(from, *storage) || !PathUtils::isPath(to, *storage))
        return;
    if (hasJSONExtension(to)) {
        removeOutline(from);
        if (auto written = writeOutline(to); !written)
            VaultLog::error(QStringLiteral("Failed to write the moved canvas's outline"), written.error());
        return;
    }
    const auto documents = listCanvasStorageFiles(to).value_or(std::vector<QUrl>{});
    for (const auto& document : documents) {
        if (auto relative = PathUtils::makeVaultRelativePath(document, to))
            removeOutline(QUrl::fromLocalFile(detail::localPath(from) + QLatin1Char('/') + *relative));
        if (auto written = writeOutline(document); !written)
            VaultLog::error(QStringLiteral("Failed to write the moved canvas's outline"), written.error());
    }
}

} // namespace vorn
