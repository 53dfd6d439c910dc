#pragma once
// One operation of a change document and its content.
//
// An op is {"container": container text, "content": {...}, "counter": i32}:
// exactly these three members, by name in any order (a missing, repeated or
// unknown one is refused). The content's kind follows from the container's
// type; a container text ending
// in ")" (the numbered type form, which is how unknown kinds are written)
// always carries a future content.
//
// Content objects (the tag "type" may stand anywhere; other keys skipped;
// or the array [tag, fields in the order below]):
//   List, MovableList  insert {pos u32, value [values]}
//                      delete {pos i32, len i32, start_id ID text}
//   MovableList        move {from u32, to u32, elem_id IdLp text}
//                      set {elem_id IdLp text, value}
//   Map                insert {key, value} | delete {key}
//   Text               insert {pos u32, text} | delete {pos, len, start_id}
//                      mark {start u32, end u32, style_key, style_value,
//                            info u8} | mark_end {}
//   Tree               create|move {target TreeID text, parent TreeID text
//                      or null, fractional_index hex text (optional)}
//                      delete {target}
//   Counter, unknown   see owned_value.h
// ID and TreeID texts are "<counter>@<peer>", IdLp texts "L<lamport>@<peer>";
// under peer compression the peer part is an index into the document's
// "peers", which the importer resolves, not the reader.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "kivo-common/container_id.h"
#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-fractional-index/fractional_index.h"
#include "kivo-internal/json_schema/buffered_value.h"
#include "kivo-internal/json_schema/owned_value.h"

namespace kivo::json {

struct ListOp {
    struct Insert {
        uint32_t pos = 0;
        std::vector<KivoValue> value;
        friend bool operator==(const Insert&, const Insert&) = default;
    };
    struct Delete {
        int32_t pos = 0;
        int32_t len = 0;
        ID start_id;
        friend bool operator==(const Delete&, const Delete&) = default;
    };
    std::variant<Insert, Delete> op;
    friend bool operator==(const ListOp&, const ListOp&) = default;
};

struct MovableListOp {
    using Insert = ListOp::Insert;
    using Delete = ListOp::Delete;
    struct Move {
        uint32_t from = 0;
        uint32_t to = 0;
        IdLp elem_id;
        friend bool operator==(const Move&, const Move&) = default;
    };
    struct Set {
        IdLp elem_id;
        KivoValue value;
        friend bool operator==(const Set&, const Set&) = default;
    };
    std::variant<Insert, Delete, Move, Set> op;
    friend bool operator==(const MovableListOp&, const MovableListOp&) = default;
};

struct MapOp {
    struct Insert {
        std::string key;
        KivoValue value;
        friend bool operator==(const Insert&, const Insert&) = default;
    };
    struct Delete {
        std::string key;
        friend bool operator==(const Delete&, const Delete&) = default;
    };
    std::variant<Insert, Delete> op;
    friend bool operator==(const MapOp&, const MapOp&) = default;
};

struct TextOp {
    struct Insert {
        uint32_t pos = 0;
        std::string text;
        friend bool operator==(const Insert&, const Insert&) = default;
    };
    using Delete = ListOp::Delete;
    struct Mark {
        uint32_t start = 0;
        uint32_t end = 0;
        std::string style_key;
        KivoValue style_value;
        uint8_t info = 0;
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    struct MarkEnd {
        friend bool operator==(const MarkEnd&, const MarkEnd&) = default;
    };
    std::variant<Insert, Delete, Mark, MarkEnd> op;
    friend bool operator==(const TextOp&, const TextOp&) = default;
};

struct TreeOp {
    struct Create {
        TreeID target;
        std::optional<TreeID> parent; // none: a node at the root level
        FractionalIndex fractional_index;
        friend bool operator==(const Create&, const Create&) = default;
    };
    struct Move {
        TreeID target;
        std::optional<TreeID> parent;
        FractionalIndex fractional_index;
        friend bool operator==(const Move&, const Move&) = default;
    };
    struct Delete {
        TreeID target;
        friend bool operator==(const Delete&, const Delete&) = default;
    };
    std::variant<Create, Move, Delete> op;
    friend bool operator==(const TreeOp&, const TreeOp&) = default;
};

// Alternatives in this order: List, MovableList, Map, Text, Tree, Future.
using JsonOpContent = std::variant<ListOp, MovableListOp, MapOp, TextOp, TreeOp, FutureOpWrapper>;

// Content records print as their JSON text (json_writer.h).
std::ostream& operator<<(std::ostream& os, const ListOp& op);
std::ostream& operator<<(std::ostream& os, const MovableListOp& op);
std::ostream& operator<<(std::ostream& os, const MapOp& op);
std::ostream& operator<<(std::ostream& os, const TextOp& op);
std::ostream& operator<<(std::ostream& os, const TreeOp& op);
std::ostream& operator<<(std::ostream& os, const FutureOpWrapper& op);

// Atoms a content covers: values inserted, |len| of a deletion, Unicode
// scalar values of inserted text, 1 for everything else.
[[nodiscard]] uint64_t op_len(const JsonOpContent& content);

struct JsonOp {
    ContainerID container;
    JsonOpContent content;
    int32_t counter = 0;
    friend bool operator==(const JsonOp&, const JsonOp&) = default;
};
// Prints as its JSON text.
std::ostream& operator<<(std::ostream& os, const JsonOp& op);

// Reads one op record (an object of exactly the three members).
[[nodiscard]] ReadResult<JsonOp> read_json_op(const BufferedValue& value);

// The content readers of the known kinds, over a buffered content value.
[[nodiscard]] ReadResult<ListOp> read_list_op(const BufferedValue& value);
[[nodiscard]] ReadResult<MovableListOp> read_movable_list_op(const BufferedValue& value);
[[nodiscard]] ReadResult<MapOp> read_map_op(const BufferedValue& value);
[[nodiscard]] ReadResult<TextOp> read_text_op(const BufferedValue& value);
[[nodiscard]] ReadResult<TreeOp> read_tree_op(const BufferedValue& value);

} // namespace kivo::json
