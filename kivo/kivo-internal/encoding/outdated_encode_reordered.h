#pragma once
// Rebuilding one operation's content from what a change block stores for it
// (its container's type, its value, its prop and, for deletes, the next
// delete-start record). The older whole-document forms this module once
// decoded are no longer read.
//
//   container    value kind      content
//   Text         Str             text insertion at prop (text into the arena)
//   Text         DeleteSeq       deletion at prop, span from the record
//   Text         MarkStart       style start [prop, prop + len)
//   Text         Null            style end
//   Map          DeleteOnce      key keys[prop] removed
//   Map          KivoValue       key keys[prop] set
//   List/MovableList KivoValue   insertion of the list's elements at prop
//   List/MovableList DeleteSeq   deletion
//   MovableList  ListMove        move from `from` to prop
//   MovableList  ListSet         set of an element
//   Tree         RawTreeMove     create (subject is the op's own id), move or
//                                delete (parent is the deleted-nodes root)
//   Counter      I64 / F64       increment
//   Unknown(k)   any             unknown content {prop, value}
// Anything else (a kind the table does not list, a missing delete record, an
// index past its table) is DecodeDataCorruptionError.

#include "kivo-common/container_id.h"
#include "kivo-common/error.h"
#include "kivo-internal/encoded_readers.h"
#include "kivo-internal/encoding/state_rows.h"
#include "kivo-internal/encoding/value.h"
#include "kivo-internal/op/content.h"
#include "kivo-internal/shared_arena.h"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace kivo {

// The block's tables the decoder resolves indexes against.
struct ValueDecodeArena {
    std::span<const InternalString> keys;
    std::span<const PeerID> peers;
};

// The next delete-start record, or none when the block has no more.
using DeleteStartSource = std::function<std::expected<std::optional<EncodedDeleteStartId>, KivoError>()>;

[[nodiscard]] std::expected<InnerContent, KivoError>
decode_op(const ContainerID& cid, encoding::Value value, const DeleteStartSource& del_starts,
          const SharedArena& shared_arena, const ValueDecodeArena& arena,
          std::span<const std::vector<std::uint8_t>> positions, std::int32_t prop, ID id);

} // namespace kivo
