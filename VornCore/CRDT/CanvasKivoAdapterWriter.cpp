// The canvas document writer: lays a payload into the canvas containers,
// writing only what differs from the previous payload (layout in
// CanvasKivoDocument.h).
//
// Steps, in order; the first that fails ends the call:
//   1  "schemaVersion" when there is no prev or it changed
//   2  the legacy "drawingPKData" key removed (a failed delete is ignored)
//   3  meta fields that differ from prev's (all without prev)
//   4  "excerptSchemaVersion" whenever the payload has one
//   5  excerpts (merged with the stored text over the known fields)
//   6  nodes  7 links  8 strokes  9 diagram primitives
//   10 marks (merged like excerpts)  11 membership  12 interpretations
//   13 tombstones  14 stroke order (compared with the document's list)
// Element maps: keys of prev that next lacks are deleted (failures
// ignored), elements equal to prev's are skipped, the others are encoded
// and inserted.
//
// Every change goes into the document's open transaction and is journaled
// with what the key or position held before it. When a later step fails,
// the journal writes those values back, last change first, so a failed
// write leaves the content as it was rather than half-written for the next
// commit to pick up. (The engine offers no way to drop the open
// transaction's operations, so the take-back is done with further writes:
// the history grows, the content does not change.)

#include "VornCore/Base/Log.h"
#include "VornCore/CRDT/CanvasKivoDocument.h"
#include "VornCore/CRDT/CanvasStrokeOrderEdit.h"
#include "VornCore/Document/WritingRecordJSON.h"
#include "VornCore/JSON/JSONCodingService.h"

#include <QAnyStringView>
#include <QUtf8StringView>
#include <nlohmann/json.hpp>

#include <limits>

namespace vorn::CanvasKivoAdapter {

namespace {

using kivo_ffi::KivoList;
using kivo_ffi::KivoMap;
using kivo_ffi::KivoValue;

CanvasKivoError canvasWriteError(kivo_ffi::Error e) {
    return CanvasKivoError{std::move(e)};
}
CanvasKivoError canvasWriteError(JSONError e) {
    return CanvasKivoError{std::move(e)};
}

// What the call changed, with the values to write back.
class CanvasWriteJournal {
public:
    // Inserts `value` under `key`; `before` is what the key held (null: unset).
    CanvasKivoResult<void> insert(const std::shared_ptr<KivoMap>& map, const std::string& key,
                                  const kivo_ffi::ValueOrContainerRef& before, KivoValue value) {
        if (auto r = map->insert(key, value); !r)
            return std::unexpected(canvasWriteError(std::move(r).error()));
        recordMap(map, key, before);
        return {};
    }
    CanvasKivoResult<void> insert(const std::shared_ptr<KivoMap>& map, const std::string& key,
                                  KivoValue value) {
        auto before = map->get(key);
        if (!before)
            return std::unexpected(canvasWriteError(std::move(before).error()));
        return insert(map, key, *before, std::move(value));
    }
    // A failed delete is ignored (the key simply stays).
    void remove(const std::shared_ptr<KivoMap>& map, const std::string& key) {
        auto before = map->get(key);
        if (!before || !*before)
            return;
        if (map->delete_(key))
            recordMap(map, key, *before);
    }
    CanvasKivoResult<void> listInsert(const std::shared_ptr<KivoList>& list, std::uint32_t pos,
                                      const std::string& id) {
        if (auto r = list->insert(pos, KivoValue(id)); !r)
            return std::unexpected(canvasWriteError(std::move(r).error()));
        steps_.push_back({nullptr, {}, std::nullopt, list, pos, std::nullopt});
        return {};
    }
    CanvasKivoResult<void> listDelete(const std::shared_ptr<KivoList>& list, std::uint32_t pos,
                                      KivoValue removed) {
        if (auto r = list->delete_(pos, 1); !r)
            return std::unexpected(canvasWriteError(std::move(r).error()));
        steps_.push_back({nullptr, {}, std::nullopt, list, pos, std::move(removed)});
        return {};
    }

    // Writes back what every journaled change replaced, last change first.
    void rollback() {
        int failures = 0;
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            bool ok = true;
            if (it->map) {
                ok = it->mapBefore ? it->map->insert(it->key, *it->mapBefore).has_value()
                                   : it->map->delete_(it->key).has_value();
            } else if (it->listRemoved) {
                ok = it->list->insert(it->pos, *it->listRemoved).has_value();
            } else {
                ok = it->list->delete_(it->pos, 1).has_value();
            }
            failures += ok ? 0 : 1;
        }
        if (failures > 0)
            Log::print(
                QStringLiteral("⚠️ CanvasKivoAdapter: %1 of %2 changes of a failed canvas write could "
                               "not be taken back")
                    .arg(failures)
                    .arg(steps_.size()));
        steps_.clear();
    }

private:
    struct Step {
        std::shared_ptr<KivoMap> map;
        std::string key;
        std::optional<KivoValue> mapBefore; // none: the key was unset
        std::shared_ptr<KivoList> list;
        std::uint32_t pos = 0;
        std::optional<KivoValue> listRemoved; // none: an insert
    };

    void recordMap(const std::shared_ptr<KivoMap>& map, const std::string& key,
                   const kivo_ffi::ValueOrContainerRef& before) {
        if (before && before->is_container())
            return; // a child container cannot be put back; the documents never hold one
        steps_.push_back({map, key, before ? before->as_value() : std::nullopt, nullptr, 0, std::nullopt});
    }

    std::vector<Step> steps_;
};

CanvasKivoResult<std::shared_ptr<KivoMap>> canvasRootMap(const kivo_ffi::KivoDoc& doc, const char* name) {
    auto map = doc.get_map(name);
    if (!map)
        return std::unexpected(canvasWriteError(std::move(map).error()));
    return std::move(*map);
}

std::string canvasKeyText(const QString& key) {
    return key.toStdString();
}

} // namespace

// The four writing steps (internal; they take the call's journal).

CanvasKivoResult<void> writeMetaMap(const std::shared_ptr<KivoMap>& map, const CanvasMetaPayload* prev,
                                    const CanvasMetaPayload& next, CanvasWriteJournal& journal) {
    const std::pair<const char*, QString CanvasMetaPayload::*> texts[] = {
        {"workspaceId", &CanvasMetaPayload::workspaceId},
        {"canvasLogicalId", &CanvasMetaPayload::canvasLogicalId},
        {"canonicalCanvasPath", &CanvasMetaPayload::canonicalCanvasPath},
        {"title", &CanvasMetaPayload::title},
    };
    for (const auto& [key, field] : texts) {
        if (prev && prev->*field == next.*field)
            continue;
        if (auto r = journal.insert(map, key, KivoValue((next.*field).toStdString())); !r)
            return r;
    }
    const std::pair<const char*, std::int64_t CanvasMetaPayload::*> times[] = {
        {"createdAtMs", &CanvasMetaPayload::createdAtMs},
        {"updatedAtMs", &CanvasMetaPayload::updatedAtMs},
    };
    for (const auto& [key, field] : times) {
        if (prev && prev->*field == next.*field)
            continue;
        if (auto r = journal.insert(map, key, KivoValue(next.*field)); !r)
            return r;
    }
    return {};
}

// A map that the next payload shares with prev (a copy the edit left alone)
// has no changes, and costs nothing. Otherwise both maps are sorted by key,
// so one walk goes through them side by side instead of looking each key
// up: one comparison per element, and each map is read once (the walk over
// the map nodes, not the comparisons, is most of a small edit's cost).

namespace {

// Whether the walk's two keys are the same: the usual case, and for the keys
// of a copied payload one pointer comparison (the copy shares the text).
bool canvasSameKey(const QString& a, const QString& b) {
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

// Whether a stored UTF-8 id equals a payload id, for the unchanged-order
// test: true only when they are equal; a false sends the order to the full
// comparison, which decides. Ids are ASCII in practice, and of equal lengths
// two equal texts can only be ASCII (any other character takes more UTF-8
// bytes than UTF-16 units), so the units are compared directly; other
// lengths are left to Qt's comparison.
bool canvasSameIdText(std::string_view utf8, const QString& id) {
    if (utf8.size() != static_cast<std::size_t>(id.size()))
        return QAnyStringView::equal(QUtf8StringView(utf8), id);
    // No early exit: the loop compiles to a few vector steps for an id.
    const char16_t* units = reinterpret_cast<const char16_t*>(id.constData());
    unsigned differs = 0;
    for (std::size_t k = 0; k < utf8.size(); ++k) {
        const auto byte = static_cast<unsigned char>(utf8[k]);
        differs |= (units[k] ^ byte) | (byte & 0x80u);
    }
    return differs == 0;
}

} // namespace

// What one walk over prev and next finds: the keys of prev that next lacks,
// in prev's order, and the entries of next that prev does not hold equal, in
// next's order, each with prev's element for the key (null when none).
template <class T>
struct CanvasMapChanges {
    std::vector<const QString*> removed;
    struct Changed {
        const QString* key;
        const T* element;
        const T* previous;
    };
    std::vector<Changed> changed;
};

template <class T>
CanvasMapChanges<T> canvasMapChanges(const CanvasPayloadMap<T>* prev, const CanvasPayloadMap<T>& next) {
    CanvasMapChanges<T> out;
    if (prev && prev->sharesWith(next))
        return out; // the same data: every element equal, none removed
    if (!prev) {
        out.changed.reserve(next.size());
        for (const auto& [key, element] : next)
            out.changed.push_back({&key, &element, nullptr});
        return out;
    }
    auto p = prev->begin();
    auto n = next.begin();
    while (p != prev->end() || n != next.end()) {
        if (n == next.end() ||
            (p != prev->end() && !canvasSameKey(p->first, n->first) && p->first < n->first)) {
            out.removed.push_back(&p->first);
            ++p;
        } else if (p == prev->end() || !canvasSameKey(p->first, n->first)) {
            // n's key sorts before p's (or prev is done): new in next
            out.changed.push_back({&n->first, &n->second, nullptr});
            ++n;
        } else {
            if (!(p->second == n->second))
                out.changed.push_back({&n->first, &n->second, &p->second});
            ++p;
            ++n;
        }
    }
    return out;
}

// Deletes the keys of prev that next lacks (a failed delete is ignored),
// then calls write(key, element, previous) for every entry of next that prev
// does not hold equal.
template <class T, class Write>
CanvasKivoResult<void> canvasWriteChanges(const std::shared_ptr<KivoMap>& map,
                                          const CanvasPayloadMap<T>* prev, const CanvasPayloadMap<T>& next,
                                          CanvasWriteJournal& journal, Write&& write) {
    const CanvasMapChanges<T> changes = canvasMapChanges(prev, next);
    for (const QString* key : changes.removed)
        journal.remove(map, canvasKeyText(*key));
    for (const auto& entry : changes.changed) {
        if (auto r = write(*entry.key, *entry.element, entry.previous); !r)
            return r;
    }
    return {};
}

// The text to store for a changed mark or excerpt: the new JSON merged into
// the stored object over the known fields, or the new JSON as it is when the
// stored entry is no JSON object text.
template <class T>
CanvasKivoResult<std::string>
canvasMergedElementText(const kivo_ffi::ValueOrContainerRef& stored, std::string encoded, const T* previous,
                        const QSet<QString>& knownFields, const JSONEncoder& encoder) {
    const std::optional<KivoValue> value = stored ? stored->as_value() : std::nullopt;
    const std::string* storedText = value ? value->as<std::string>() : nullptr;
    if (!storedText)
        return encoded;
    auto storedJSON = JSONDecoder::parseValue(*storedText);
    if (!storedJSON)
        return std::unexpected(canvasWriteError(std::move(storedJSON).error()));
    auto currentJSON = JSONDecoder::parseValue(encoded);
    if (!currentJSON)
        return std::unexpected(canvasWriteError(std::move(currentJSON).error()));
    if (!storedJSON->is_object() || !currentJSON->is_object())
        return encoded;

    std::optional<T> base;
    if (previous) {
        base = *previous;
    } else {
        auto decoded = JSONCodingService().decoder().decode<T>(*storedText);
        if (!decoded)
            return std::unexpected(canvasWriteError(std::move(decoded).error()));
        base = std::move(*decoded);
    }
    auto baseText = encoder.encode(*base);
    if (!baseText)
        return std::unexpected(canvasWriteError(std::move(baseText).error()));
    auto baseJSON = JSONDecoder::parseValue(*baseText);
    if (!baseJSON)
        return std::unexpected(canvasWriteError(std::move(baseJSON).error()));
    const nlohmann::json* basePointer = baseJSON->is_object() ? &*baseJSON : nullptr;

    const nlohmann::json merged =
        WritingRecordJSON::merging(*storedJSON, basePointer, *currentJSON, knownFields);
    auto compact = JSONCodingService().compactEncoder().write(merged);
    if (!compact)
        return std::unexpected(canvasWriteError(std::move(compact).error()));
    return std::move(*compact);
}

template <class T>
CanvasKivoResult<void> writeElementMap(const std::shared_ptr<KivoMap>& map, const CanvasPayloadMap<T>* prev,
                                       const CanvasPayloadMap<T>& next, const QSet<QString>* knownFields,
                                       CanvasWriteJournal& journal) {
    const JSONEncoder encoder = JSONCodingService().compactEncoder();
    return canvasWriteChanges(
        map, prev, next, journal,
        [&](const QString& key, const T& element, const T* previous) -> CanvasKivoResult<void> {
            auto encoded = encoder.encode(element);
            if (!encoded)
                return std::unexpected(canvasWriteError(std::move(encoded).error()));
            const std::string keyText = canvasKeyText(key);
            auto stored = map->get(keyText);
            if (!stored)
                return std::unexpected(canvasWriteError(std::move(stored).error()));
            std::string text = std::move(*encoded);
            if (knownFields) {
                auto merged =
                    canvasMergedElementText(*stored, std::move(text), previous, *knownFields, encoder);
                if (!merged)
                    return std::unexpected(std::move(merged).error());
                text = std::move(*merged);
            }
            return journal.insert(map, keyText, *stored, KivoValue(std::move(text)));
        });
}

CanvasKivoResult<void> writeStringMap(const std::shared_ptr<KivoMap>& map,
                                      const CanvasPayloadMap<QString>* prev,
                                      const CanvasPayloadMap<QString>& next, CanvasWriteJournal& journal) {
    return canvasWriteChanges(
        map, prev, next, journal, [&](const QString& key, const QString& value, const QString*) {
            return journal.insert(map, canvasKeyText(key), KivoValue(value.toStdString()));
        });
}

CanvasKivoResult<std::uint32_t> canvasListPosition(std::size_t pos) {
    if (pos > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(canvasWriteError(
            kivo_ffi::Error::kivo("OutOfBound", "stroke order position beyond the 32-bit range")));
    return static_cast<std::uint32_t>(pos);
}

CanvasKivoResult<void> writeStrokeOrder(const std::shared_ptr<KivoList>& list,
                                        const std::vector<QString>& desired, CanvasWriteJournal& journal) {
    // The list's id texts with their real positions: an element of another
    // kind is no id, but it still takes a position in the list.
    auto texts = list->to_texts();
    if (!texts)
        return std::unexpected(canvasWriteError(std::move(texts).error()));
    // The usual case, an unchanged order, is told without converting a text.
    // The ids' texts lie apart in memory, each one a cache miss: asking for
    // the texts some ids ahead lets those misses overlap.
    if (texts->size() == desired.size()) {
        constexpr std::size_t ahead = 16;
        bool same = true;
        for (std::size_t k = 0; k < desired.size() && same; ++k) {
            if (k + ahead < desired.size())
                __builtin_prefetch(desired[k + ahead].constData());
            same = canvasSameIdText(texts->text(k), desired[k]);
        }
        if (same)
            return {};
    }
    const bool foreignElements = texts->size() < texts->len;
    std::vector<QString> current;
    current.reserve(texts->size());
    for (std::size_t k = 0; k < texts->size(); ++k)
        current.push_back(QString::fromUtf8(texts->text(k)));
    const std::vector<std::uint32_t>& realPositions = texts->positions;

    const auto pairs = CanvasStrokeOrderEdit::commonPairs(current, desired);
    std::vector<bool> keptCurrent(current.size(), false);
    std::vector<bool> keptDesired(desired.size(), false);
    for (const auto& [i, j] : pairs) {
        keptCurrent[i] = true;
        keptDesired[j] = true;
    }
    for (std::size_t i = current.size(); i-- > 0;) {
        if (keptCurrent[i])
            continue;
        auto pos = canvasListPosition(realPositions[i]);
        if (!pos)
            return std::unexpected(std::move(pos).error());
        if (auto r = journal.listDelete(list, *pos, KivoValue(current[i].toStdString())); !r)
            return r;
    }
    // After the deletes the ids left are the kept ones, in order. With no
    // foreign elements a desired position is the list position; otherwise
    // each id goes right after the id before it.
    std::vector<std::size_t> idPositions;
    if (foreignElements) {
        std::size_t removedBefore = 0;
        for (std::size_t i = 0; i < current.size(); ++i) {
            if (keptCurrent[i])
                idPositions.push_back(realPositions[i] - removedBefore);
            else
                ++removedBefore;
        }
    }
    for (std::size_t j = 0; j < desired.size(); ++j) {
        if (keptDesired[j])
            continue;
        std::size_t real = j;
        if (foreignElements) {
            real = j == 0 ? 0 : idPositions[j - 1] + 1;
            idPositions.insert(idPositions.begin() + static_cast<std::ptrdiff_t>(j), real);
            for (std::size_t k = j + 1; k < idPositions.size(); ++k)
                ++idPositions[k];
        }
        auto pos = canvasListPosition(real);
        if (!pos)
            return std::unexpected(std::move(pos).error());
        if (auto r = journal.listInsert(list, *pos, desired[j].toStdString()); !r)
            return r;
    }
    return {};
}

CanvasKivoResult<void> canvasWritePayload(const kivo_ffi::KivoDoc& doc, const CanvasKivoPayload* prev,
                                          const CanvasKivoPayload& next, CanvasWriteJournal& journal) {
    auto docMap = canvasRootMap(doc, CanvasContainer::doc);
    if (!docMap)
        return std::unexpected(std::move(docMap).error());
    if (!prev || prev->schemaVersion != next.schemaVersion) {
        if (auto r = journal.insert(*docMap, "schemaVersion", KivoValue(next.schemaVersion)); !r)
            return r;
    }
    if (auto docValue = (*docMap)->get_value()) {
        if (const auto* entries = docValue->as<KivoValue::Map>();
            entries && entries->contains("drawingPKData"))
            journal.remove(*docMap, "drawingPKData");
    }

    auto meta = canvasRootMap(doc, CanvasContainer::meta);
    if (!meta)
        return std::unexpected(std::move(meta).error());
    if (auto r = writeMetaMap(*meta, prev ? &prev->meta : nullptr, next.meta, journal); !r)
        return r;
    if (next.excerptSchemaVersion) {
        if (auto r = journal.insert(*docMap, "excerptSchemaVersion", KivoValue(*next.excerptSchemaVersion));
            !r)
            return r;
    }

    const QSet<QString> excerptFields = Excerpt::storedJSONFields();
    const QSet<QString> markFields = MarkPayload::knownFields();
    auto writeMap = [&](const char* name, const auto& field,
                        const QSet<QString>* known) -> CanvasKivoResult<void> {
        auto map = canvasRootMap(doc, name);
        if (!map)
            return std::unexpected(std::move(map).error());
        return writeElementMap(*map, prev ? &(prev->*field) : nullptr, next.*field, known, journal);
    };
    auto writeStrings = [&](const char* name,
                            CanvasPayloadMap<QString> CanvasKivoPayload::*field) -> CanvasKivoResult<void> {
        auto map = canvasRootMap(doc, name);
        if (!map)
            return std::unexpected(std::move(map).error());
        return writeStringMap(*map, prev ? &(prev->*field) : nullptr, next.*field, journal);
    };

    if (auto r = writeMap(CanvasContainer::excerpts, &CanvasKivoPayload::excerpts, &excerptFields); !r)
        return r;
    if (auto r = writeMap(CanvasContainer::nodes, &CanvasKivoPayload::nodes, nullptr); !r)
        return r;
    if (auto r = writeMap(CanvasContainer::links, &CanvasKivoPayload::links, nullptr); !r)
        return r;
    if (auto r = writeMap(CanvasContainer::strokes, &CanvasKivoPayload::strokes, nullptr); !r)
        return r;
    if (auto r = writeMap(CanvasContainer::diagramPrimitives, &CanvasKivoPayload::diagramPrimitives, nullptr);
        !r)
        return r;
    if (auto r = writeMap(CanvasContainer::marks, &CanvasKivoPayload::marks, &markFields); !r)
        return r;
    if (auto r = writeStrings(CanvasContainer::markMembership, &CanvasKivoPayload::markMembership); !r)
        return r;
    if (auto r =
            writeMap(CanvasContainer::markInterpretations, &CanvasKivoPayload::markInterpretations, nullptr);
        !r)
        return r;
    if (auto r = writeStrings(CanvasContainer::tombstones, &CanvasKivoPayload::tombstones); !r)
        return r;

    auto order = doc.get_list(CanvasContainer::strokeOrder);
    if (!order)
        return std::unexpected(canvasWriteError(std::move(order).error()));
    return writeStrokeOrder(*order, next.strokeOrder, journal);
}

CanvasKivoResult<void> applyPayloadDiffToDoc(const kivo_ffi::KivoDoc& doc, const CanvasKivoPayload* prev,
                                             const CanvasKivoPayload& next) {
    CanvasWriteJournal journal;
    auto written = canvasWritePayload(doc, prev, next, journal);
    if (!written)
        journal.rollback();
    return written;
}

CanvasKivoResult<ExportedCanvasUpdate> writeAndExportUpdate(const kivo_ffi::KivoDoc& into,
                                                            const CanvasKivoPayload* prev,
                                                            const CanvasKivoPayload& next,
                                                            const kivo_ffi::VersionVector* since) {
    if (auto r = applyPayloadDiffToDoc(into, prev, next); !r)
        return std::unexpected(std::move(r).error());
    const auto fromStart = kivo_ffi::VersionVector::make();
    auto update = into.export_updates(since ? *since : *fromStart);
    if (!update)
        return std::unexpected(canvasWriteError(std::move(update).error()));
    auto snapshot = into.export_snapshot();
    if (!snapshot)
        return std::unexpected(canvasWriteError(std::move(snapshot).error()));
    auto vv = into.state_vv();
    if (!vv)
        return std::unexpected(canvasWriteError(std::move(vv).error()));
    return ExportedCanvasUpdate{std::move(*snapshot), std::move(*update), std::move(*vv)};
}

CanvasKivoResult<KivoBytes> encodeKivoSnapshot(const CanvasKivoPayload& payload) {
    const kivo_ffi::KivoDoc doc;
    if (auto r = applyPayloadDiffToDoc(doc, nullptr, payload); !r)
        return std::unexpected(std::move(r).error());
    auto snapshot = doc.export_snapshot();
    if (!snapshot)
        return std::unexpected(canvasWriteError(std::move(snapshot).error()));
    return std::move(*snapshot);
}

} // namespace vorn::CanvasKivoAdapter
