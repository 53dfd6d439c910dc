#include "kivo-common/error.h"

#include <gtest/gtest.h>

#include "kivo-common/columnar_error.h"
#include "kivo-common/container_id.h"

using namespace kivo;

TEST(KivoErrorText, Table) {
    struct Row {
        KivoError error;
        std::string text;
    };
    const Row rows[] = {
        {KivoError::OutOfBound{5, 3, "x"}, "Index out of bound. The given pos is 5, but the length is 3. x"},
        {KivoError::DecodeError{"Invalid ID format"}, "Decode error: (Invalid ID format)"},
        {KivoError::ConcurrentOpsWithSamePeerID{7, 3, 3},
         "Concurrent ops with the same peer id is not allowed. PeerID: 7, LastCounter: 3, CurrentCounter: 3"},
        {KivoError::ContainerDeleted(ContainerID::new_root("notes", ContainerType::Map)),
         "The container cid:root-notes:Map is deleted. You cannot apply the op on a deleted container."},
        {KivoError::ContainersNotFound({ContainerID::new_root("a", ContainerType::Text),
                                        ContainerID::new_normal(ID(2, 1), ContainerType::List)}),
         "The containers [Root(\"a\" Text), Normal(List 1@2)] are not found in the doc"},
        {KivoTreeError(KivoTreeError::IndexOutOfBound{2, 5}),
         "Movable Tree Error: The index(5) should be <= the length of children (2)"},
        {KivoTreeError(KivoTreeError::TreeNodeNotExist{TreeID(1, 2)}),
         "Movable Tree Error: TreeID TreeID { peer: 1, counter: 2 } doesn't exist"},
        {KivoError::UnmatchedContext{1, 2}, "Context's client_id(2) does not match Container's client_id(1)"},
        {KivoError::UsedOpID{ID(3, 4)}, "Every op id should be unique. ID 4@3 has been used. You should use "
                                        "a new PeerID to edit the content. "},
        {KivoError::StyleConfigMissing{InternalString("bold")},
         "Style configuration missing for \"(bold)\". Please provide the style "
         "configuration "
         "using `configTextStyle` on your Kivo doc."},
        {KivoError::InvalidRootContainerName{}, "Invalid root container name! Don't include '/' or '\\0'"},
        {KivoError::IncompatibleFutureEncodingError{3},
         "Decode error: Encoding version \"3\" is incompatible. Kivo's encoding is backward compatible but "
         "not "
         "forward compatible. Please upgrade the version of Kivo to support this version of the exported "
         "data."},
        {KivoError::FrontiersNotFound{ID(1, 0)}, "The given ID (0@1) is not contained by the doc"},
        {KivoError::UndoInvalidIdSpan{ID(1, 0)}, "The given ID (0@1) is not contained by the doc"},
        {KivoError::UndoWithDifferentPeerId{1, 2}, "PeerID cannot be changed. Expected: 1, Actual: 2"},
        {KivoError::MisuseDetachedContainer{"insert"},
         "The given method (insert) is not allowed when the container is detached. You should insert the "
         "container "
         "to the doc first."},
        {KivoError::NotImplemented{"x"}, "Not implemented: x"},
        {KivoError::InvalidPeerID{},
         "You cannot set the `PeerID` with `PeerID::MAX`, which is an internal specific value"},
        {KivoError::ImportUnsupportedEncodingMode{}, "Import failed: Deprecated encoding mode"},
        {KivoError::ArgErr{"y"}, "Invalid argument (y)"},
        {KivoError::Unknown{"z"}, "Unknown Error (z)"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.to_string(), row.text);
    }
    EXPECT_EQ(KivoError(KivoError::UnmatchedContext{}).index(), 0u);
    EXPECT_EQ(KivoError(KivoError::ImportUnsupportedEncodingMode{}).index(), 38u);
}

TEST(KivoErrorText, OtherEnumerations) {
    EXPECT_EQ(KivoEncodeError(KivoEncodeError::FrontiersNotFound{"f"}).to_string(),
              "The frontiers are not found in this doc: f");
    EXPECT_EQ(to_string(CannotFindRelativePosition::IdNotFound),
              "Cannot find relative position. The id is not found.");
    EXPECT_EQ(KivoTreeError(KivoTreeError::CyclicMoveError{}).to_string(),
              "`Cycle move` occurs when moving tree nodes.");
}

TEST(KivoErrorText, FromColumnar) {
    using K = ColumnarError::Kind;
    auto overflow = KivoError::from(ColumnarError::make(K::OverflowError));
    ASSERT_TRUE(overflow.is<KivoError::DecodeError>());
    EXPECT_EQ(overflow.as<KivoError::DecodeError>()->text, "Failed to decode Columnar: overflow error");
    auto rle = KivoError::from(ColumnarError::make(K::RleDecodeError, "bad"));
    EXPECT_EQ(rle.to_string(), "Decode error: (Failed to decode Columnar: `bad` during rle decoding)");
    auto io = KivoError::from(ColumnarError::make(K::IOError, "disk"));
    ASSERT_TRUE(io.is<KivoError::Unknown>());
    EXPECT_EQ(io.to_string(), "Unknown Error (io error: disk)");
    EXPECT_EQ(ColumnarError::invalid_strategy(9).to_string(), "invalid strategy code `9`");
    EXPECT_TRUE(KivoError::from(ColumnarError::make(K::ColumnarEncodeError, "e")).is<KivoError::Unknown>());
}
