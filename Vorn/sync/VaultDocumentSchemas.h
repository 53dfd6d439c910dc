#pragma once

// What the first synced documents of a Vault are made of, and the encoder
// that turns each into the snapshot of its CRDT schema. The seeding of a
// Vault builds these values from the files; the CRDT coordinator supplies
// the encoder of the document schemas it syncs.
//
// Plain values; the encoder is stateless and called on the GUI thread.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/InkStroke.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <vector>

namespace vorn {

// The first state of a canvas document.
struct CanvasDocumentSeed {
    QString workspaceId;
    QString canvasLogicalId;
    QString canonicalCanvasPath;
    QString title;
    std::vector<NoteNode> nodes;
    std::vector<Link> links;
    std::vector<DiagramPrimitive> diagramPrimitives;
    double zoomScale = 1;
    Size panOffset;
    std::vector<InkStroke> inkStrokes;
    std::vector<Excerpt> annotationAnchors;
    CanvasMarks marks;
};

// The first state of a note document: its Markdown.
struct NoteDocumentSeed {
    QString workspaceId;
    QString noteLogicalId;
    QString canonicalRefPath;
    QString title;
    QString markdown;
};

// The workspace index listing the seeded documents. An upsert replaces the
// entry with the same logical id, else appends.
struct WorkspaceIndexSeed {
    struct Entry {
        QString logicalId;
        QString canonicalPath;
        QString title;
        bool deleted = false;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> canvases;
    std::vector<Entry> notes;

    void upsertCanvasEntry(Entry entry) { upsert(canvases, std::move(entry)); }
    void upsertNoteEntry(Entry entry) { upsert(notes, std::move(entry)); }
    friend bool operator==(const WorkspaceIndexSeed&, const WorkspaceIndexSeed&) = default;

private:
    static void upsert(std::vector<Entry>& entries, Entry entry) {
        for (Entry& existing : entries) {
            if (existing.logicalId == entry.logicalId) {
                existing = std::move(entry);
                return;
            }
        }
        entries.push_back(std::move(entry));
    }
};

class VaultDocumentSchemas {
public:
    virtual ~VaultDocumentSchemas() = default;
    // The snapshot bytes of the document; the encoder's message on failure.
    [[nodiscard]] virtual std::expected<QByteArray, QString>
    encodeCanvasSnapshot(const CanvasDocumentSeed& seed) const = 0;
    [[nodiscard]] virtual std::expected<QByteArray, QString>
    encodeNoteSnapshot(const NoteDocumentSeed& seed) const = 0;
};

} // namespace vorn
