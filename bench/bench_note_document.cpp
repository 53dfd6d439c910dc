// One character typed into a 100 KB note, as the note's CRDT document sees
// it: the payload read back from the live document, the body diffed into it
// (a line diff at this size), then the update since the last exported
// version, the snapshot and the version vector exported. Goal: report the
// time per edit in µs and the bytes of the update that goes to the server.

#include "VornCore/CRDT/NoteKivoAdapter.h"
#include "VornCore/CRDT/detail/KivoDocAccess.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

namespace Note = vorn::NoteKivoAdapter;

// About 100 KB of Markdown in lines of ordinary prose length.
QString hundredKilobyteBody() {
    QString body;
    for (int i = 0; body.size() < 100 * 1024; ++i) {
        if (i % 12 == 0)
            body += QStringLiteral("\n## Section %1\n\n").arg(i / 12);
        body += QStringLiteral("Paragraph %1 holds a sentence of ordinary length, as notes do. ").arg(i);
        body += QStringLiteral("It goes on with a second clause.\n");
    }
    return body;
}

struct EditedNote {
    kivo::ffi::KivoDoc doc;
    vorn::NoteKivoPayload payload;
    std::shared_ptr<kivo::ffi::VersionVector> sent;
    int edits = 0;

    EditedNote() {
        payload = Note::bootstrapNoteRoot("ws", "note", "Big.md", "Big");
        payload.frontmatter.tags = {"bench"};
        payload.body = hundredKilobyteBody();
        auto first = Note::writeAndExportUpdate(doc, payload, nullptr);
        sent = first ? first->newVv : nullptr;
    }

    // Types one character somewhere in the body (spread over the text).
    void typeOneCharacter() {
        const qsizetype at = (static_cast<qsizetype>(edits) * 7919) % payload.body.size();
        payload.body.insert(at, QChar(u'a' + static_cast<char16_t>(edits % 26)));
        ++edits;
    }
};

void BM_NoteOneCharacterEdit(benchmark::State& state) {
    EditedNote note;
    std::int64_t updateBytes = 0;
    std::int64_t snapshotBytes = 0;
    for (auto _ : state) {
        note.typeOneCharacter();
        auto exported = Note::writeAndExportUpdate(note.doc, note.payload, note.sent.get());
        if (!exported) {
            state.SkipWithError("write failed");
            return;
        }
        note.sent = exported->newVv;
        updateBytes = exported->updateBytes.size();
        snapshotBytes = exported->snapshotBytes.size();
        benchmark::DoNotOptimize(exported);
    }
    state.counters["update_bytes"] = static_cast<double>(updateBytes);
    state.counters["snapshot_bytes"] = static_cast<double>(snapshotBytes);
}
BENCHMARK(BM_NoteOneCharacterEdit)->Unit(benchmark::kMicrosecond);

// The same edit without the snapshot export: the write and the update alone.
void BM_NoteOneCharacterEditUpdateOnly(benchmark::State& state) {
    EditedNote note;
    vorn::NoteKivoPayload previous = note.payload;
    std::int64_t updateBytes = 0;
    for (auto _ : state) {
        note.typeOneCharacter();
        if (!Note::writePayload(note.doc, &previous, note.payload)) {
            state.SkipWithError("write failed");
            return;
        }
        auto update = note.doc.export_updates(*note.sent);
        auto vv = note.doc.state_vv();
        if (!update || !vv) {
            state.SkipWithError("export failed");
            return;
        }
        note.sent = *vv;
        previous = note.payload;
        updateBytes = static_cast<std::int64_t>(update->size());
    }
    state.counters["update_bytes"] = static_cast<double>(updateBytes);
}
BENCHMARK(BM_NoteOneCharacterEditUpdateOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
