#include "VornCore/CRDT/NoteKivoAdapter.h"

#include "VornCore/CRDT/detail/KivoDocAccess.h"
#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/Text/CanonicalText.h"
#include "VornCore/Text/TextTrimming.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace vorn::NoteKivoAdapter {

using namespace KivoDocAccess;
using kivo::ffi::KivoValue;

namespace {

QString noteTrimmed(const QString& s) {
    return text::trimmingSpacesTabsAndLineBreaks(s);
}

// The key of `map` canonically equal to `key`, if any (exact match first).
template <class V>
const V* noteFindCanonical(const std::map<QString, V>& map, const QString& key) {
    if (auto it = map.find(key); it != map.end())
        return &it->second;
    for (const auto& [k, v] : map) {
        if (text::canonicallyEqual(k, key))
            return &v;
    }
    return nullptr;
}

// Trimmed, empty ones dropped, repeats of an earlier (trimmed) value dropped.
void noteAppendUniqueTrimmed(const QStringList& from, QStringList& into) {
    for (const QString& raw : from) {
        const QString t = noteTrimmed(raw);
        if (!t.isEmpty() && !text::containsCanonically(into, t))
            into.push_back(t);
    }
}

// The set update of a tag or backlink map: what the old list held and the
// new one lacks is deleted (failures ignored), what is new is set to true.
KivoAdapterResult<void> noteUpdateSet(const kivo::ffi::KivoMap& map, const QStringList* old,
                                      const QStringList& next) {
    QStringList wanted;
    for (const QString& e : next) {
        const QString t = noteTrimmed(e);
        if (!t.isEmpty())
            wanted.push_back(t);
    }
    if (old) {
        for (const QString& e : *old) {
            if (!text::containsCanonically(wanted, e))
                (void)map.delete_(utf8(e));
        }
    }
    for (const QString& e : wanted) {
        if (old && text::containsCanonically(*old, e))
            continue;
        if (auto done = insert(map, e, KivoValue(true)); !done)
            return done;
    }
    return {};
}

QStringList noteSortedKeys(const KivoValue::Map& entries) {
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& [key, value] : entries)
        keys.push_back(qtext(key));
    return text::sortedCanonically(std::move(keys));
}

// A text that is only a front matter block: it opens with "---" and nothing
// but white space follows the block's closing line.
bool noteIsFrontmatterOnly(const QString& markdown) {
    return markdown.startsWith(QStringLiteral("---")) &&
           noteTrimmed(DocumentIdentity::body(markdown)).isEmpty();
}

QStringList noteFrontmatterTags(const QString& markdown) {
    NoteNode note;
    note.markdownContent = markdown;
    note.tags.clear();
    note.parseYAMLFrontmatter();
    return note.tags;
}

qsizetype noteGraphemeCount(const QString& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace

KivoAdapterResult<QByteArray> encodePayload(const NoteKivoPayload& payload) {
    auto text = JSONCodingService().encoder().encode(payload);
    if (!text)
        return std::unexpected(KivoAdapterError{std::move(text).error()});
    return QByteArray::fromStdString(*text);
}

KivoAdapterResult<NoteKivoPayload> decodePayload(const QByteArray& json) {
    auto payload = JSONCodingService().decoder().decode<NoteKivoPayload>(
        std::string_view(json.constData(), static_cast<std::size_t>(json.size())));
    if (!payload)
        return std::unexpected(KivoAdapterError{std::move(payload).error()});
    return std::move(*payload);
}

KivoAdapterResult<void> writePayload(const kivo::ffi::KivoDoc& doc, const NoteKivoPayload* previous,
                                     const NoteKivoPayload& next) {
    // 1. Body: the whole text is always passed; the engine's diff keeps the
    // operations to what changed.
    {
        auto body = doc.get_text(markdownTextId);
        if (!body)
            return std::unexpected(engineError(std::move(body).error()));
        const std::string nextBody = utf8(next.body);
        const qsizetype previousBytes = previous ? previous->body.toUtf8().size() : 0;
        const qsizetype larger = std::max(previousBytes, static_cast<qsizetype>(nextBody.size()));
        const kivo::ffi::UpdateOptions options{.timeout_ms = std::nullopt, .use_refined_diff = true};
        auto done = larger < lineDiffThresholdBytes ? (*body)->update(nextBody, options)
                                                    : (*body)->update_by_line(nextBody, options);
        if (!done)
            return std::unexpected(engineError(std::move(done).error()));
    }
    // 2. Meta.
    {
        auto meta = rootMap(doc, metaMapId);
        if (!meta)
            return std::unexpected(std::move(meta).error());
        const kivo::ffi::KivoMap& m = **meta;
        if (!previous) {
            if (auto done = insert(m, QStringLiteral("schemaVersion"), KivoValue(NoteWireSchema::version));
                !done)
                return done;
        }
        const NoteMetaPayload* p = previous ? &previous->meta : nullptr;
        const NoteMetaPayload& n = next.meta;
        const struct {
            const char* key;
            const QString NoteMetaPayload::*field;
        } texts[] = {{"workspaceId", &NoteMetaPayload::workspaceId},
                     {"noteLogicalId", &NoteMetaPayload::noteLogicalId},
                     {"canonicalRefPath", &NoteMetaPayload::canonicalRefPath},
                     {"title", &NoteMetaPayload::title}};
        for (const auto& t : texts) {
            if (p && text::canonicallyEqual(p->*t.field, n.*t.field))
                continue;
            if (auto done = insert(m, QString::fromLatin1(t.key), KivoValue(utf8(n.*t.field))); !done)
                return done;
        }
        if (!p || p->createdAtMs != n.createdAtMs) {
            if (auto done = insert(m, QStringLiteral("createdAtMs"), KivoValue(n.createdAtMs)); !done)
                return done;
        }
        if (!p || p->updatedAtMs != n.updatedAtMs) {
            if (auto done = insert(m, QStringLiteral("updatedAtMs"), KivoValue(n.updatedAtMs)); !done)
                return done;
        }
    }
    // 3. Attributes.
    {
        auto attrs = rootMap(doc, attrsMapId);
        if (!attrs)
            return std::unexpected(std::move(attrs).error());
        const kivo::ffi::KivoMap& m = **attrs;
        if (previous) {
            for (const auto& [key, value] : previous->frontmatter.attrs) {
                if (!noteFindCanonical(next.frontmatter.attrs, key))
                    (void)m.delete_(utf8(key));
            }
        }
        for (const auto& [key, value] : next.frontmatter.attrs) {
            if (noteTrimmed(key).isEmpty())
                continue;
            if (previous) {
                const QString* old = noteFindCanonical(previous->frontmatter.attrs, key);
                if (old && text::canonicallyEqual(*old, value))
                    continue;
            }
            if (auto done = insert(m, key, KivoValue(utf8(value))); !done)
                return done;
        }
    }
    // 4, 5. Tags and backlinks.
    auto tags = rootMap(doc, tagsMapId);
    if (!tags)
        return std::unexpected(std::move(tags).error());
    if (auto done =
            noteUpdateSet(**tags, previous ? &previous->frontmatter.tags : nullptr, next.frontmatter.tags);
        !done)
        return done;
    auto backlinks = rootMap(doc, backlinksMapId);
    if (!backlinks)
        return std::unexpected(std::move(backlinks).error());
    return noteUpdateSet(**backlinks, previous ? &previous->backlinks : nullptr, next.backlinks);
}

KivoAdapterResult<NoteKivoPayload> readPayload(const kivo::ffi::KivoDoc& doc) {
    auto meta = rootMapEntries(doc, metaMapId);
    if (!meta)
        return std::unexpected(std::move(meta).error());
    if (meta->empty())
        return std::unexpected(KivoAdapterError::schema(
            errorDomain, missingMetaCode, QStringLiteral("Note Kivo doc missing vorn-note-meta container")));
    if (auto version = integerValue(*meta, "schemaVersion"); version && *version != NoteWireSchema::version)
        return std::unexpected(
            KivoAdapterError::schema(errorDomain, unsupportedSchemaCode,
                                     QStringLiteral("Unsupported note schemaVersion: %1").arg(*version)));

    NoteKivoPayload p;
    p.schemaVersion = NoteWireSchema::version;
    p.meta.workspaceId = stringValue(*meta, "workspaceId").value_or(QStringLiteral("local"));
    p.meta.noteLogicalId = stringValue(*meta, "noteLogicalId").value_or(QString());
    p.meta.canonicalRefPath = stringValue(*meta, "canonicalRefPath").value_or(QString());
    p.meta.title = stringValue(*meta, "title").value_or(QString());
    const auto created = integerValue(*meta, "createdAtMs");
    const auto updated = integerValue(*meta, "updatedAtMs");
    if (!created || !updated) {
        const std::int64_t now = notePayloadNowMs();
        p.meta.createdAtMs = created.value_or(now);
        p.meta.updatedAtMs = updated.value_or(now);
    } else {
        p.meta.createdAtMs = *created;
        p.meta.updatedAtMs = *updated;
    }

    auto tags = rootMapEntries(doc, tagsMapId);
    if (!tags)
        return std::unexpected(std::move(tags).error());
    p.frontmatter.tags = noteSortedKeys(*tags);
    auto attrs = rootMapEntries(doc, attrsMapId);
    if (!attrs)
        return std::unexpected(std::move(attrs).error());
    for (const auto& [key, value] : *attrs) {
        if (const auto* s = value.as<std::string>())
            p.frontmatter.attrs.insert_or_assign(qtext(key), qtext(*s));
    }
    auto body = doc.get_text(markdownTextId);
    if (!body)
        return std::unexpected(engineError(std::move(body).error()));
    auto bodyText = (*body)->to_string();
    if (!bodyText)
        return std::unexpected(engineError(std::move(bodyText).error()));
    p.body = qtext(*bodyText);
    auto backlinks = rootMapEntries(doc, backlinksMapId);
    if (!backlinks)
        return std::unexpected(std::move(backlinks).error());
    p.backlinks = noteSortedKeys(*backlinks);
    return p;
}

KivoAdapterResult<QByteArray> encodeKivoSnapshot(const NoteKivoPayload& payload) {
    return snapshotOfNew(payload, writePayload);
}

KivoAdapterResult<NoteKivoPayload> decodePayloadFromAnyBytes(const QByteArray& bytes) {
    return readImported(bytes, readPayload);
}

KivoAdapterResult<QByteArray> mergeForRemoteApply(const std::optional<QByteArray>& existingSnapshot,
                                                  const QByteArray& incomingBytes) {
    return KivoDocumentBytes::mergeBlobs(existingSnapshot, incomingBytes, /*importEmptyIncoming=*/false);
}

KivoAdapterResult<KivoExportedUpdate> writeAndExportUpdate(const kivo::ffi::KivoDoc& into,
                                                           const NoteKivoPayload& next,
                                                           const kivo::ffi::VersionVector* since) {
    return writeThenExport(into, next, since, readPayload, writePayload);
}

NoteKivoPayload mergeIncrementalPayload(const NoteKivoPayload& base, const NoteKivoPayload& incoming) {
    NoteKivoPayload m = base;
    auto identity = [](const QString& b, const QString& i) { return noteTrimmed(b).isEmpty() ? i : b; };
    m.meta.workspaceId = identity(base.meta.workspaceId, incoming.meta.workspaceId);
    m.meta.noteLogicalId = identity(base.meta.noteLogicalId, incoming.meta.noteLogicalId);
    m.meta.canonicalRefPath = identity(base.meta.canonicalRefPath, incoming.meta.canonicalRefPath);
    if (incoming.meta.updatedAtMs >= base.meta.updatedAtMs) {
        m.meta.updatedAtMs = incoming.meta.updatedAtMs;
        if (!noteTrimmed(incoming.meta.title).isEmpty())
            m.meta.title = incoming.meta.title;
    }
    m.meta.createdAtMs = std::min(base.meta.createdAtMs, incoming.meta.createdAtMs);

    m.frontmatter.tags.clear();
    noteAppendUniqueTrimmed(base.frontmatter.tags, m.frontmatter.tags);
    noteAppendUniqueTrimmed(incoming.frontmatter.tags, m.frontmatter.tags);
    for (const auto& [key, value] : incoming.frontmatter.attrs) {
        if (!noteTrimmed(key).isEmpty())
            m.frontmatter.attrs.insert_or_assign(key, value);
    }
    m.backlinks.clear();
    noteAppendUniqueTrimmed(base.backlinks, m.backlinks);
    noteAppendUniqueTrimmed(incoming.backlinks, m.backlinks);
    return m;
}

NoteKivoPayload bootstrapNoteRoot(const QString& workspaceId, const QString& noteLogicalId,
                                  const QString& canonicalRefPath, const QString& title) {
    return NoteKivoPayload::empty(workspaceId, noteLogicalId, canonicalRefPath, title);
}

void applyMarkdownToDoc(const QString& markdown, const QString& titleFallback, NoteKivoPayload& payload) {
    const QString title =
        titleFallback.isEmpty() ? QStringLiteral("Untitled") : NoteNode::sanitizeTitle(titleFallback);
    applyFrontmatter(noteFrontmatterTags(markdown), {}, payload);
    // A note that is only a front matter block keeps the block as its body,
    // so that what it holds besides the tags is not lost.
    payload.body = noteIsFrontmatterOnly(markdown) ? markdown : DocumentIdentity::body(markdown);
    payload.meta.title = title;
    payload.meta.updatedAtMs = notePayloadNowMs();
}

void applyFrontmatter(const QStringList& tags, const std::map<QString, QString>& attrs,
                      NoteKivoPayload& payload) {
    payload.frontmatter.tags = tags;
    payload.frontmatter.attrs = attrs;
    payload.meta.updatedAtMs = notePayloadNowMs();
}

QString buildMarkdownFromDoc(const NoteKivoPayload& payload) {
    const QString body = text::trimmingLineBreaks(payload.body);
    // The body of a front-matter-only note is its front matter already,
    // tags and all: a second block in front of it would be read back as the
    // note's front matter with the first block kept as body, on every device
    // that writes the file. A body whose block names other tags is not the
    // note's front matter and keeps the block written in front of it.
    if (noteIsFrontmatterOnly(payload.body) &&
        text::canonicallyEqual(noteFrontmatterTags(body), payload.frontmatter.tags))
        return body;
    NoteNode tagged;
    tagged.tags = payload.frontmatter.tags;
    const QString frontmatter = tagged.generateYAMLFrontmatter();
    if (frontmatter.isEmpty())
        return body;
    return frontmatter + QLatin1Char('\n') + body;
}

QString frontierString(const NoteKivoPayload& payload) {
    return QStringLiteral("stub:%1:%2").arg(payload.meta.updatedAtMs).arg(noteGraphemeCount(payload.body));
}

} // namespace vorn::NoteKivoAdapter
