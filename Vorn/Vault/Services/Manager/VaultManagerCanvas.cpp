// The canvas document writer and readers: whole canvases between the live
// model and canvas files (CanvasDocument.h), keeping the workspace index,
// the cached titles and the generated outline consistent with the file.

#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocument.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentMerge.h"
#include "Vorn/Vault/Services/CanvasDocuments/StalePortalCheck.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "Vorn/Vault/Services/detail/LocalFiles.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Base/UUIDText.h"
#include "VornCore/Document/CanvasWritingSizeMigration.h"
#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/LocalPathName.h"
#include "VornCore/Vault/PathUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>
#include <source_location>

namespace vorn {

namespace {

using json = nlohmann::json;

std::map<QString, MarkInterpretation>
interpretationsByText(const std::map<QUuid, MarkInterpretation>& byMark) {
    std::map<QString, MarkInterpretation> out;
    for (const auto& [id, interpretation] : byMark)
        out.emplace(UUIDText::upperCase(id), interpretation);
    return out;
}

// The ink as the file holds it: strokes keyed by identifier, plus their
// order. A repeated identifier keeps its first stroke.
std::pair<std::map<QString, StrokePayload>, QStringList> storedInk(const std::vector<InkStroke>& ink) {
    std::map<QString, StrokePayload> strokes;
    QStringList order;
    for (const auto& stroke : ink) {
        if (strokes.contains(stroke.id))
            continue;
        strokes.emplace(stroke.id, CanvasDocumentInk::strokePayload(stroke));
        order.push_back(stroke.id);
    }
    return {std::move(strokes), std::move(order)};
}

template <class T>
std::expected<json, VaultLog::ErrorInfo> encodedValue(const T& value) {
    auto text = JSONCodingService().compactEncoder().encode(value);
    if (!text)
        return std::unexpected(VaultLog::ErrorInfo(text.error()));
    json out;
    auto parsed = JSONDecoder::parse(*text, [&](const json& v) { out = v; });
    if (!parsed)
        return std::unexpected(VaultLog::ErrorInfo(parsed.error()));
    return out;
}

// What a canvas save hands its worker: values only, never the manager.
struct CanvasWriteJob {
    CanvasSaveRequest request;
    std::optional<QString> title; // the title to store
    QString path;
    // The identity the index records for the path, taken when the file holds none.
    std::optional<QUuid> indexedIdentity;
    std::optional<StoredCanvasForms::Prepared> storedForm;
    std::optional<VaultManager::OutlineJob> outline;
    AtomicFileWriter writer;
};

// What the worker did, for the GUI thread to follow up and log in the order
// the steps ran.
struct CanvasWriteOutcome {
    // A failure before the write is attempted, and of the write itself.
    std::optional<VaultLog::ErrorInfo> unwritten;
    bool attempted = false;
    QByteArray bytes;
    QUuid identity;
    VaultManager::OutlineWrite outline;
};

CanvasWriteOutcome writeCanvas(CanvasWriteJob job) {
    CanvasWriteOutcome outcome;
    const CanvasSaveRequest& request = job.request;
    const QString& path = job.path;
    auto stop = [&](VaultLog::ErrorInfo error) {
        outcome.unwritten = std::move(error);
        return std::move(outcome);
    };

    CanvasData data;
    if (request.inkStrokes) {
        auto [strokes, order] = storedInk(*request.inkStrokes);
        data.strokes = std::move(strokes);
        data.strokeOrder = std::move(order);
    }
    data.title = job.title;

    std::optional<QByteArray> existing;
    if (QFileInfo::exists(path)) {
        auto bytes = detail::readLocalFile(path);
        if (!bytes)
            return stop(VaultLog::ErrorInfo(bytes.error().reason));
        existing = std::move(*bytes);
    }
    std::optional<QUuid> identity = existing ? DocumentIdentity::uuidInCanvasJSON(*existing) : std::nullopt;
    if (!identity)
        identity = job.indexedIdentity;
    if (!identity)
        identity = QUuid::createUuid();
    outcome.identity = *identity;

    data.id = identity;
    data.nodes = request.nodes;
    data.links = request.links;
    data.diagramPrimitives = request.diagramPrimitives;
    data.annotationAnchors = request.annotationAnchors;
    const CanvasMarks& marks = request.marks;
    if (!marks.marks.empty())
        data.marks = marks.marks;
    if (!marks.membership.empty())
        data.markMembership = marks.membership;
    if (!marks.interpretations.empty())
        data.markInterpretations = interpretationsByText(marks.interpretations);

    QByteArray bytes;
    if (existing) {
        // Merged into the stored file as a tree, without a text round trip.
        nlohmann::json current;
        JSONCoder<CanvasData>::encode(data, JSONCodingService().encoder(), current);
        std::shared_ptr<const StoredCanvasForm> form;
        if (job.storedForm && job.storedForm->bytes == *existing)
            form = job.storedForm->form.get();
        auto merged = form ? mergedCanvasValueJSON(std::move(current), *form)
                           : mergedCanvasValueJSON(std::move(current), *existing);
        if (!merged)
            return stop(merged.error());
        bytes = std::move(*merged);
    } else {
        auto encoded = JSONCodingService().encoder().encode(data);
        if (!encoded)
            return stop(VaultLog::ErrorInfo(encoded.error()));
        bytes = QByteArray::fromStdString(*encoded);
    }
    const QUrl parent = detail::parentFolder(QUrl::fromLocalFile(path));
    if (!detail::itemExists(parent))
        if (auto made = detail::createDirectories(parent); !made)
            return stop(VaultLog::ErrorInfo(made.error().reason));

    outcome.attempted = true;
    auto written = job.writer ? job.writer(path, bytes) : detail::writeLocalFileAtomically(path, bytes);
    if (!written)
        return stop(VaultLog::ErrorInfo(written.error().reason));
    outcome.bytes = std::move(bytes);

    if (job.outline) {
        const std::vector<InkStroke> ink = request.inkStrokes.value_or(std::vector<InkStroke>{});
        outcome.outline = VaultManager::writeOutlineFile(*job.outline, *identity, request.nodes,
                                                         request.links, request.diagramPrimitives,
                                                         request.annotationAnchors, marks, ink, job.writer);
    }
    return outcome;
}

} // namespace

QCoro::Task<std::expected<void, VaultError>> VaultManager::saveCanvas(CanvasSaveRequest request) {
    // Every entry of this save names this function, also those logged after the worker.
    const auto where = std::source_location::current();
    if (!isInitialized_)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    // Canvas files live in the Vault or its canvas storage, nowhere else.
    const QUrl given = request.to;
    const auto checked = detail::checkedFile(*this, given);
    if (!checked)
        co_return std::unexpected(detail::refusedLocationError(
            *this, given,
            VaultError::invalidLocation(QStringLiteral("Canvas file lies outside the Vault: ") +
                                        detail::localPath(given))));
    const QUrl to = checked->url;
    const QString name = detail::lastPathComponent(to);
    // A name the file system would cut short (a NUL) or mangle is refused,
    // never saved under another name.
    if (auto valid = LocalPathName::validate(name); !valid)
        co_return std::unexpected(valid.error());
    const QString path = checked->path;
    auto fail = [&](const VaultLog::ErrorInfo& error) {
        VaultLog::error(QStringLiteral("Failed to save canvas"), error, VaultLog::Category::vaultManager,
                        where);
        return std::unexpected(VaultError::operationFailed(QStringLiteral("Failed to save canvas: ") +
                                                           error.localizedDescription));
    };

    CanvasWriteJob job;
    job.title = request.title ? request.title : canvasTitle(to);
    job.path = path;
    std::optional<QString> relativePath;
    if (vaultPath_)
        relativePath = FileReferenceManager::makeVaultRelativePath(to, *vaultPath_, canvasStorageDirectory());
    if (relativePath)
        if (auto indexed = workspaceIndex_.uuid(*relativePath)) {
            const auto entry = workspaceIndex_.entry(*indexed);
            if (entry && entry->kind == DocumentKind::canvas)
                job.indexedIdentity = indexed;
        }
    job.storedForm = storedCanvasForms_->prepared(path);
    job.outline = outlineJob(to, job.title, request.annotationAnchors);
    job.writer = atomicFileWriter_;
    const std::optional<QString> title = job.title;
    const std::size_t nodeCount = request.nodes.size();
    const std::size_t linkCount = request.links.size();
    job.request = std::move(request);

    const std::optional<QUrl> vault = vaultPath_;
    QPointer<VaultManager> self(this);
    // Each save starts once the one before it is done, so that saves reach
    // the disk in the order they were made. The pool runs its tasks in the
    // order they came, so the one waited for is running or done already.
    QFuture<CanvasWriteOutcome> writing =
        QtConcurrent::run([previous = lastCanvasWrite_, job = std::move(job)]() mutable {
            previous.waitForFinished();
            return writeCanvas(std::move(job));
        });
    lastCanvasWrite_ = QFuture<void>(writing);
    CanvasWriteOutcome outcome = co_await writing;

    if (!outcome.attempted)
        co_return fail(*outcome.unwritten);
    Log::print((QStringLiteral("📂 ATTEMPTING FILE WRITE: ") + path).toStdString());
    if (outcome.unwritten)
        co_return fail(*outcome.unwritten);
    // A Vault closed or replaced meanwhile keeps the file; its index, titles
    // and forms are no longer this manager's to update.
    if (self && isInitialized_ && vaultPath_ == vault) {
        storedCanvasForms_->prepare(path, outcome.bytes);
        // The title just written is the file's title: the next save asks for
        // it without reading the file again.
        rememberCanvasTitle(to, title);
        if (relativePath)
            workspaceIndex_.recordDocument(outcome.identity, DocumentKind::canvas, *relativePath, QString());
    }
    Log::print((QStringLiteral("📂 FILE WRITTEN SUCCESSFULLY: ") + path).toStdString());
    Log::print(QStringLiteral("📂 FILE SIZE: %1 bytes").arg(outcome.bytes.size()).toStdString());

    if (outcome.outline.skipped)
        VaultLog::warning(QStringLiteral("Outline skipped: ") + *outcome.outline.skipped,
                          VaultLog::Category::vaultManager, where);
    if (outcome.outline.failure)
        co_return fail(VaultLog::ErrorInfo(*outcome.outline.failure));

    VaultLog::success(
        QStringLiteral("Saved canvas to %1 (%2 nodes, %3 links)").arg(name).arg(nodeCount).arg(linkCount),
        VaultLog::Category::vaultManager, where);
    co_return std::expected<void, VaultError>{};
}

QCoro::Task<> VaultManager::canvasWritesSettled() {
    if (!lastCanvasWrite_.isValid() || lastCanvasWrite_.isFinished())
        co_return;
    QFuture<void> pending = lastCanvasWrite_;
    co_await pending;
}

// --- Reading --------------------------------------------------------------------

namespace {

// Undoes the mark drops that were never confirmed: each dropped mark gives
// way to its source marks, membership, interpretations, ink and links.
void recoverPendingDrops(std::vector<NoteNode>& nodes, std::vector<Link>& links, CanvasMarks& marks,
                         std::vector<InkStroke>& ink) {
    std::vector<Mark> dropped;
    for (const auto& mark : marks.marks)
        if (mark.pendingDrop)
            dropped.push_back(mark);
    QSet<QUuid> nodeIDs;
    for (const auto& node : nodes)
        nodeIDs.insert(node.id);
    for (const auto& mark : dropped) {
        const PendingMarkDrop& drop = *mark.pendingDrop;
        std::erase_if(marks.marks, [&](const Mark& m) { return m.id == mark.id; });
        std::erase_if(marks.membership, [&](const auto& entry) { return entry.second == mark.id; });
        marks.interpretations.erase(mark.id);
        for (const auto& source : drop.sourceMarks.marks) {
            std::erase_if(marks.marks, [&](const Mark& m) { return m.id == source.id; });
            marks.marks.push_back(source);
        }
        for (const auto& [stroke, owner] : drop.sourceMarks.membership)
            marks.membership[stroke] = owner;
        for (const auto& [id, interpretation] : drop.sourceMarks.interpretations)
            marks.interpretations[id] = interpretation;
        std::vector<InkStroke> restored;
        QSet<QString> restoredIDs;
        for (const auto& payload : drop.sourceInk) {
            restored.push_back(CanvasDocumentInk::inkStroke(payload));
            restoredIDs.insert(payload.id);
        }
        std::erase_if(ink, [&](const InkStroke& s) { return restoredIDs.contains(s.id); });
        ink.insert(ink.end(), restored.begin(), restored.end());
        for (const auto& link : drop.originalLinks) {
            if (!nodeIDs.contains(link.sourceNodeID))
                continue;
            std::erase_if(links, [&](const Link& l) { return l.id == link.id; });
            links.push_back(link);
        }
    }
    std::stable_sort(marks.marks.begin(), marks.marks.end(), [](const Mark& a, const Mark& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        return UUIDText::upperCase(a.id) < UUIDText::upperCase(b.id);
    });
}

// What an open reads from the bytes of a canvas file.
struct CanvasFileRead {
    std::expected<DecodedCanvasDocument, JSONError> decoded;
    bool holdsStalePortal = false;      // of the stored "nodes", when decoded
    std::optional<QByteArray> migrated; // the rewritten bytes, when the migration changed the document
};

template <class Json>
bool storedNodesHoldStalePortal(const Json& root) {
    const Json* nodes = root.is_object() ? jsoncoding::findMember(root, "nodes") : nullptr;
    return nodes && holdsStalePortal(*nodes);
}

// The file parsed once by the fast parser: the migration check, the portal
// check and every decode read that tree. Absent where the general parser has
// to read the text instead: the fast parser does not take it, it is a bare
// scalar (an error the general path words), the migration has to rewrite it
// (rare, and the rewrite is of the general parser's tree), or the tree's
// reading may differ from the general parser's (decodeCanvasDocumentTree).
std::optional<CanvasFileRead> readThroughTree(std::string_view text, bool recoverDrops) {
    const auto tree = JSONTree::parse(text);
    if (!tree)
        return std::nullopt;
    const JSONNode& root = tree->root();
    if (recoverDrops &&
        ((!root.is_object() && !root.is_array()) || CanvasWritingSizeMigration::needsBackfill(root)))
        return std::nullopt;
    auto decoded = decodeCanvasDocumentTree(*tree);
    if (!decoded)
        return std::nullopt;
    CanvasFileRead read;
    read.decoded = std::move(*decoded);
    if (read.decoded)
        read.holdsStalePortal = storedNodesHoldStalePortal(root);
    return read;
}

// The same through the general parser, which has the last word on what is
// JSON and words its errors. Fails where the open fails before decoding: text
// that is not JSON (when the migration runs), or a migration the writer
// cannot write.
std::expected<CanvasFileRead, JSONError> readThroughGeneralParser(std::string_view text, bool recoverDrops) {
    auto root = JSONDecoder::parseValue(text);
    std::optional<QByteArray> migrated;
    if (recoverDrops) {
        // The platform reader without the fragments option refuses bare scalars.
        if (root && !root->is_object() && !root->is_array())
            root = std::unexpected(JSONError::dataCorrupted("The given data was not valid JSON."));
        if (!root)
            return std::unexpected(std::move(root).error());
        if (CanvasWritingSizeMigration::backfillDocument(*root)) {
            auto written = JSONWriter::write(*root);
            if (!written)
                return std::unexpected(std::move(written).error());
            migrated = QByteArray::fromStdString(*written);
        }
    }
    CanvasFileRead read;
    if (!root) {
        read.decoded = std::unexpected(std::move(root).error());
        return read;
    }
    read.decoded = decodeCanvasDocumentValue(*root);
    read.migrated = std::move(migrated);
    if (read.decoded)
        read.holdsStalePortal = storedNodesHoldStalePortal(*root);
    return read;
}

} // namespace

std::expected<LoadedCanvas, VaultError> VaultManager::loadCanvas(const QUrl& given, bool recoverDrops) {
    if (!isInitialized_)
        return std::unexpected(VaultError::vaultNotInitialized());
    const QString name = detail::lastPathComponent(given);
    const auto checked = detail::checkedFile(*this, given);
    if (!checked)
        return std::unexpected(detail::refusedLocationError(
            *this, given,
            VaultError::invalidLocation(QStringLiteral("Canvas file lies outside the Vault: ") +
                                        detail::localPath(given))));
    const QUrl& from = checked->url;
    if (!detail::itemExists(QUrl::fromLocalFile(checked->path)))
        return std::unexpected(VaultError::fileNotFound(name));
    auto fail = [&](const VaultLog::ErrorInfo& error) {
        VaultLog::error(QStringLiteral("Failed to load canvas"), error);
        return std::unexpected(VaultError::operationFailed(QStringLiteral("Failed to load canvas: ") +
                                                           error.localizedDescription));
    };

    auto bytes = detail::readLocalFile(checked->path);
    if (!bytes)
        return fail(VaultLog::ErrorInfo(bytes.error().reason));
    const std::string_view text(bytes->constData(), static_cast<std::size_t>(bytes->size()));
    auto read = readThroughTree(text, recoverDrops);
    if (!read) {
        auto general = readThroughGeneralParser(text, recoverDrops);
        if (!general)
            return fail(VaultLog::ErrorInfo(general.error()));
        read = std::move(*general);
    }
    auto& decoded = read->decoded;
    const std::optional<QByteArray>& migrated = read->migrated;
    if (!decoded) {
        VaultLog::error(QStringLiteral("Failed to decode canvas - unknown format"),
                        VaultLog::ErrorInfo(decoded.error()));
        return std::unexpected(VaultError::operationFailed(QStringLiteral("Unable to decode canvas format")));
    }
    if (auto* nodesOnly = std::get_if<NodesOnlyWrapper>(&*decoded)) {
        VaultLog::info(QStringLiteral("Loaded canvas (nodes-only format) from ") + name);
        LoadedCanvas result;
        result.holdsStalePortal = read->holdsStalePortal;
        result.nodes = std::move(nodesOnly->nodes);
        return result;
    }
    CanvasData& data = std::get<CanvasData>(*decoded);
    // A rewrite that cannot be written leaves the canvas readable, read-only.
    std::optional<QString> readOnlyReason;
    if (migrated)
        if (auto written = writeFileAtomically(checked->path, *migrated); !written) {
            VaultLog::error(QStringLiteral("Canvas migration not written; opened read-only"),
                            VaultLog::ErrorInfo(written.error().reason));
            readOnlyReason = written.error().reason;
        }

    LoadedCanvas result;
    result.readOnlyReason = readOnlyReason;
    result.holdsStalePortal = read->holdsStalePortal;
    result.diagramPrimitives = std::move(data.diagramPrimitives).value_or(std::vector<DiagramPrimitive>{});
    result.nodes = std::move(data.nodes);
    result.links = std::move(data.links);
    result.annotationAnchors = data.annotationAnchors.value_or(std::vector<Excerpt>{});
    result.marks = data.canvasMarks();
    result.inkStrokes = CanvasDocumentInk::inkStrokes(
        data.strokes.value_or(std::map<QString, StrokePayload>{}), data.strokeOrder.value_or(QStringList{}));
    if (!vaultPath_) {
        // Without a root the nodes cannot be filled and nothing is recovered.
        VaultLog::warning(QStringLiteral("Cannot hydrate nodes - vault root not available"));
        return result;
    }
    hydrateFileBackedNodes(result.nodes);

    const bool hasPendingDrop = std::any_of(result.marks.marks.begin(), result.marks.marks.end(),
                                            [](const Mark& m) { return m.pendingDrop.has_value(); });
    if (recoverDrops && hasPendingDrop) {
        recoverPendingDrops(result.nodes, result.links, result.marks, result.inkStrokes);
        if (result.readOnlyReason) {
            // The file is not writable now: the undo stays in memory and is made again next time.
        } else if (auto persisted = persistRecoveredCanvas(from, result); !persisted) {
            VaultLog::error(QStringLiteral("Recovered canvas not written; opened read-only"),
                            persisted.error());
            result.readOnlyReason = persisted.error().localizedDescription;
        }
    } else {
        // The first save after opening merges into the bytes now on disk.
        // The worker parses them again: handing it this tree would have it
        // free memory this thread allocated, which contends with this
        // thread's own allocations.
        storedCanvasForms_->prepare(checked->path, migrated && !readOnlyReason ? *migrated : *bytes);
    }
    rememberCanvasTitle(given, data.title);
    return result;
}

void VaultManager::hydrateFileBackedNodes(std::vector<NoteNode>& nodes) {
    const QUrl root = *vaultPath_;
    const bool syncEnabled = sidecar_ && sidecar_->record.syncEnabled;
    for (auto& node : nodes) {
        if (!node.ref || node.ref->isEmpty())
            continue;
        const QString nodeID = UUIDText::upperCase(node.id);
        QUrl file = FileReferenceManager::resolveVaultRelativePath(*node.ref, root);
        // A reference read from a document never reaches outside the Vault.
        const bool inside = detail::checkedFile(*this, file, {root}).has_value();
        if (inside && !detail::itemExists(file)) {
            const auto identity = node.noteId ? node.noteId : workspaceIndex_.uuid(*node.ref);
            if (identity)
                if (auto indexed = workspaceIndex_.path(*identity); indexed && *indexed != *node.ref) {
                    node.ref = *indexed;
                    file = FileReferenceManager::resolveVaultRelativePath(*indexed, root);
                    VaultLog::info(QStringLiteral("Resolved node ") + nodeID +
                                   QStringLiteral(" through UUID to ") + *indexed);
                }
        }
        const auto checked = inside ? detail::checkedFile(*this, file, {root}) : std::nullopt;
        if (!checked || !detail::itemExists(QUrl::fromLocalFile(checked->path))) {
            const auto identity = node.noteId ? node.noteId : workspaceIndex_.uuid(*node.ref);
            if (syncEnabled && identity && workspaceIndex_.entry(*identity)) {
                node.isAwaitingSync = true;
                node.isBrokenRef = false;
            } else {
                node.isBrokenRef = true;
                VaultLog::warning(QStringLiteral("Referenced file not found for node ") + nodeID +
                                  QStringLiteral(": ") + detail::localPath(file));
            }
            continue;
        }
        if (detail::isDirectory(QUrl::fromLocalFile(checked->path)) || fileType(file) != FileType::note)
            continue;
        std::expected<QString, VaultError> text = std::unexpected(VaultError::vaultNotInitialized());
        if (workspaceIndex_.pathsAwaitingIdentity().contains(workspaceIndex_.normalizedPath(*node.ref))) {
            text = detail::readUTF8(QUrl::fromLocalFile(checked->path));
            if (text)
                node.isAwaitingSync = true;
        } else if (auto content = readNoteContent(file, root)) {
            node.noteId = content->identity;
            text = std::move(content->text);
        } else {
            text = std::unexpected(content.error());
        }
        if (!text) {
            // Shown as broken, never as an empty note: a save of empty text
            // would replace what the file holds.
            node.isBrokenRef = true;
            VaultLog::warning(QStringLiteral("Failed to read referenced file for node ") + nodeID +
                              QStringLiteral(": ") + text.error().errorDescription());
            continue;
        }
        node.markdownContent = *text;
        node.contentFingerprint = DocumentIdentity::contentFingerprint(*text);
        node.isBrokenRef = false;
    }
}

std::expected<void, VaultLog::ErrorInfo> VaultManager::persistRecoveredCanvas(const QUrl& url,
                                                                              const LoadedCanvas& canvas) {
    const auto checked = detail::checkedFile(*this, url);
    if (!checked)
        return std::unexpected(VaultLog::ErrorInfo(QStringLiteral("Canvas file lies outside the Vault: ") +
                                                   detail::localPath(url)));
    auto bytes = detail::readLocalFile(checked->path);
    if (!bytes)
        return std::unexpected(VaultLog::ErrorInfo(bytes.error().reason));
    json root = json::object();
    auto parsed = JSONDecoder::parse(
        std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())), [&](const json& v) {
            if (v.is_object())
                root = v;
        });
    if (!parsed)
        return std::unexpected(VaultLog::ErrorInfo(parsed.error()));

    auto set = [&](const char* key, std::expected<json, VaultLog::ErrorInfo> value,
                   bool removeWhenEmpty) -> std::expected<void, VaultLog::ErrorInfo> {
        if (!value)
            return std::unexpected(value.error());
        if (removeWhenEmpty && value->empty())
            root.erase(key);
        else
            root[key] = std::move(*value);
        return {};
    };
    json membership = json::object();
    for (const auto& [stroke, owner] : canvas.marks.membership)
        membership[stroke.toStdString()] = jsoncoding::uuidString(owner);
    json strokes = json::object();
    json order = json::array();
    for (const auto& [id, payload] : storedInk(canvas.inkStrokes).first) {
        auto encoded = encodedValue(payload);
        if (!encoded)
            return std::unexpected(encoded.error());
        strokes[id.toStdString()] = std::move(*encoded);
    }
    for (const auto& id : storedInk(canvas.inkStrokes).second)
        order.push_back(id.toStdString());
    json interpretations = json::object();
    for (const auto& [id, interpretation] : canvas.marks.interpretations) {
        auto encoded = encodedValue(interpretation);
        if (!encoded)
            return std::unexpected(encoded.error());
        interpretations[jsoncoding::uuidString(id)] = std::move(*encoded);
    }
    for (auto result :
         {set("marks", encodedValue(canvas.marks.marks), true), set("markMembership", membership, true),
          set("markInterpretations", interpretations, true), set("links", encodedValue(canvas.links), false),
          set("strokes", strokes, false), set("strokeOrder", order, false)})
        if (!result)
            return std::unexpected(result.error());

    auto merged = mergedCanvasValueJSON(std::move(root), *bytes);
    if (!merged)
        return std::unexpected(merged.error());
    if (auto written = writeFileAtomically(checked->path, *merged); !written)
        return std::unexpected(VaultLog::ErrorInfo(written.error().reason));
    if (auto outline = writeOutline(url); !outline)
        return std::unexpected(VaultLog::ErrorInfo(outline.error()));
    return {};
}

std::expected<std::vector<DiagramPrimitive>, VaultError>
VaultManager::loadDiagramPrimitives(const QUrl& from) {
    if (!isInitialized_)
        return std::unexpected(VaultError::vaultNotInitialized());
    const auto checked = detail::checkedFile(*this, from);
    if (!checked)
        return std::unexpected(detail::refusedLocationError(
            *this, from,
            VaultError::invalidLocation(QStringLiteral("Canvas file lies outside the Vault: ") +
                                        detail::localPath(from))));
    if (!detail::itemExists(QUrl::fromLocalFile(checked->path)))
        return std::unexpected(VaultError::fileNotFound(detail::lastPathComponent(from)));
    auto bytes = detail::readLocalFile(checked->path);
    if (!bytes)
        return std::unexpected(VaultError::operationFailed(bytes.error().reason));
    // A nodes-only document has no primitives; one that decodes in no form is
    // an error, not an empty canvas.
    auto decoded = decodeCanvasDocument(*bytes);
    if (!decoded) {
        VaultLog::error(QStringLiteral("Failed to decode canvas - unknown format"),
                        VaultLog::ErrorInfo(decoded.error()));
        return std::unexpected(VaultError::operationFailed(QStringLiteral("Unable to decode canvas format")));
    }
    const auto* data = std::get_if<CanvasData>(&*decoded);
    if (!data)
        return std::vector<DiagramPrimitive>{};
    return data->diagramPrimitives.value_or(std::vector<DiagramPrimitive>{});
}

} // namespace vorn
