#include "Vorn/Canvas/Presentation/NoteExcerptTransferable.h"

#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>

using namespace vorn;

namespace {

const QUuid kExcerptNoteID = QUuid::fromString(u"{6f1d3c2a-0b5e-4c1d-9a7e-2f4b8c9d0e11}"_qs);

NoteExcerptTransferable dragPayloadFor(TextRange range, QUuid note = kExcerptNoteID) {
    NoteExcerptTransferable t;
    t.selection = NoteExcerptSelection(note, range, u"**bold**"_qs);
    return t;
}

std::optional<QString> dragPayloadNoteText(const QUuid& id) {
    if (id == kExcerptNoteID)
        return u"a **bold** word"_qs;
    return std::nullopt;
}

} // namespace

TEST(NoteExcerptTransferable, ItemProviderOffersTheJSONAndThePlainMarkdown) {
    const auto t = dragPayloadFor({2, 8});
    std::unique_ptr<QMimeData> data(t.makeItemProvider());
    EXPECT_EQ(data->formats().first(), QString::fromLatin1(NoteExcerptTransferable::typeIdentifier));
    EXPECT_EQ(data->text(), u"**bold**"_qs);
    const auto back = NoteExcerptTransferable::fromDrop(*data, dragPayloadNoteText);
    ASSERT_TRUE(back.has_value()) << back.error().toStdString();
    EXPECT_EQ(*back, t);
}

TEST(NoteExcerptTransferable, ADropIsRefusedUnlessItsNoteHoldsItsRange) {
    const struct {
        NoteExcerptTransferable payload;
        const char* why;
    } cases[] = {
        {dragPayloadFor({2, 8}, QUuid::createUuid()), "unknown note"},
        {dragPayloadFor({10, 6}), "range past the end"},
        {dragPayloadFor({16, 0}), "location past the end"},
        {dragPayloadFor({-1, 3}), "negative location"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMimeData> data(c.payload.makeItemProvider());
        EXPECT_FALSE(NoteExcerptTransferable::fromDrop(*data, dragPayloadNoteText).has_value()) << c.why;
    }
    QMimeData garbage;
    garbage.setData(QString::fromLatin1(NoteExcerptTransferable::typeIdentifier), "{\"selection\": 3}");
    EXPECT_FALSE(NoteExcerptTransferable::fromDrop(garbage, dragPayloadNoteText).has_value());
    QMimeData plain;
    plain.setText(u"just text"_qs);
    EXPECT_FALSE(NoteExcerptTransferable::fromDrop(plain, dragPayloadNoteText).has_value());
    // The whole note and an empty range at its end are inside it.
    std::unique_ptr<QMimeData> whole(dragPayloadFor({0, 15}).makeItemProvider());
    EXPECT_TRUE(NoteExcerptTransferable::fromDrop(*whole, dragPayloadNoteText).has_value());
    std::unique_ptr<QMimeData> atEnd(dragPayloadFor({15, 0}).makeItemProvider());
    EXPECT_TRUE(NoteExcerptTransferable::fromDrop(*atEnd, dragPayloadNoteText).has_value());
}
