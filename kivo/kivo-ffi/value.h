#pragma once
// The object API's own values: owned copies of everything that crosses the
// boundary, and their one-to-one conversions to and from the engine's
// shared forms.
//
//   KivoValue    Null | Bool | Double | I64 | Binary | String | List | Map
//                | Container, in that order (the case number on the
//                boundary). Copies copy their payload deep.
//   ContainerID  Root {name, container_type} | Normal {peer, counter,
//                container_type}; the kind is the engine's ContainerType
//                (Text, Map, List, MovableList, Tree, Counter, Unknown{k}).
//   Index        Key {key} | Seq {index: 32-bit} | Node {target}: one step
//                of a path.
//
// No case maps onto another: a String that looks like a container
// reference stays a String. None of the conversions fails.
//
// KivoValueLike and ContainerIdLike are the callback inputs through which a
// caller hands a value or names a container; KivoValue, ContainerID and
// RootName (a root container named by text) implement them.
//
// Thread safety: plain values.

#include "kivo-common/container_id.h"
#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/state/tree_parent_id.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kivo::ffi {

using kivo::ContainerType;
using kivo::Counter;
using kivo::CounterSpan;
using kivo::ID;
using kivo::IdLp;
using kivo::IdSpan;
using kivo::PeerID;
using kivo::TreeID;
using kivo::TreeParentId;

class ContainerID;

// Names a container for an accessor that expects `kind`.
class ContainerIdLike {
public:
    virtual ~ContainerIdLike() = default;
    [[nodiscard]] virtual ContainerID as_container_id(ContainerType kind) const = 0;
};

class ContainerID final : public ContainerIdLike {
public:
    struct Root {
        std::string name;
        ContainerType container_type;
        bool operator==(const Root&) const = default;
    };
    struct Normal {
        PeerID peer = 0;
        Counter counter = 0;
        ContainerType container_type;
        bool operator==(const Normal&) const = default;
    };

    ContainerID(Root r) : v(std::move(r)) {}   // NOLINT: a case of the identifier
    ContainerID(Normal n) : v(std::move(n)) {} // NOLINT
    ContainerID(const ContainerID&) = default;
    ContainerID(ContainerID&&) noexcept = default;
    ContainerID& operator=(const ContainerID&) = default;
    ContainerID& operator=(ContainerID&&) noexcept = default;
    ~ContainerID() override = default;

    [[nodiscard]] static ContainerID root(std::string_view name, ContainerType type) {
        return Root{std::string(name), type};
    }
    [[nodiscard]] static ContainerID from(const kivo::ContainerID& id);
    [[nodiscard]] kivo::ContainerID to_kivo() const;
    [[nodiscard]] ContainerType container_type() const;
    // A copy of itself, whatever kind was asked for.
    [[nodiscard]] ContainerID as_container_id(ContainerType) const override { return *this; }
    bool operator==(const ContainerID& o) const { return v == o.v; }

    std::variant<Root, Normal> v;
};

// A root container named by text: Root {name, the kind asked for}.
class RootName final : public ContainerIdLike {
public:
    explicit RootName(std::string_view name) : name_(name) {}
    [[nodiscard]] ContainerID as_container_id(ContainerType kind) const override {
        return ContainerID::root(name_, kind);
    }

private:
    std::string name_;
};

class KivoValue;

// Anything that can be stored as a value; asked once per operation.
class KivoValueLike {
public:
    virtual ~KivoValueLike() = default;
    [[nodiscard]] virtual KivoValue as_kivo_value() const = 0;
};

class KivoValue final : public KivoValueLike {
public:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Binary = std::vector<std::uint8_t>;
    using List = std::vector<KivoValue>;
    using Map = std::unordered_map<std::string, KivoValue>;
    using Variant =
        std::variant<Null, bool, double, std::int64_t, Binary, std::string, List, Map, ContainerID>;
    enum class Kind : std::uint8_t { Null, Bool, Double, I64, Binary, String, List, Map, Container };

    KivoValue() = default;
    KivoValue(Null) {}                                   // NOLINT: each case converts
    KivoValue(bool b) : v(b) {}                          // NOLINT
    KivoValue(double d) : v(d) {}                        // NOLINT
    KivoValue(std::int64_t i) : v(i) {}                  // NOLINT
    KivoValue(int i) : v(std::int64_t{i}) {}             // NOLINT
    KivoValue(Binary b) : v(std::move(b)) {}             // NOLINT
    KivoValue(std::string s) : v(std::move(s)) {}        // NOLINT
    KivoValue(std::string_view s) : v(std::string(s)) {} // NOLINT
    KivoValue(const char* s) : v(std::string(s)) {}      // NOLINT
    KivoValue(List l) : v(std::move(l)) {}               // NOLINT
    KivoValue(Map m) : v(std::move(m)) {}                // NOLINT
    KivoValue(ContainerID id) : v(std::move(id)) {}      // NOLINT
    KivoValue(const KivoValue&) = default;
    KivoValue(KivoValue&&) noexcept = default;
    KivoValue& operator=(const KivoValue&) = default;
    KivoValue& operator=(KivoValue&&) noexcept = default;
    ~KivoValue() override = default;

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(v.index()); }
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&v);
    }
    [[nodiscard]] KivoValue as_kivo_value() const override { return *this; }

    // Engine value to object-API value: every shared payload copied out.
    [[nodiscard]] static KivoValue from(const kivo::KivoValue& value);
    // Object-API value to engine value, into new shared storage.
    [[nodiscard]] kivo::KivoValue to_kivo() const&;
    [[nodiscard]] kivo::KivoValue to_kivo() &&;

    bool operator==(const KivoValue& o) const { return v == o.v; }

    Variant v;
};

class Index {
public:
    struct Key {
        std::string key;
        bool operator==(const Key&) const = default;
    };
    struct Seq {
        std::uint32_t index = 0;
        bool operator==(const Seq&) const = default;
    };
    struct Node {
        TreeID target;
        bool operator==(const Node&) const = default;
    };
    Index(Key k) : v(std::move(k)) {} // NOLINT: a case of the step
    Index(Seq s) : v(s) {}            // NOLINT
    Index(Node n) : v(n) {}           // NOLINT

    // A list position narrowed to its low 32 bits.
    [[nodiscard]] static Index from(const kivo::event::Index& index);
    // A position widened without sign extension.
    [[nodiscard]] kivo::event::Index to_kivo() const;
    bool operator==(const Index&) const = default;

    std::variant<Key, Seq, Node> v;
};

// A path for the engine's lookup: same length and order.
[[nodiscard]] std::vector<kivo::event::Index> to_kivo_path(const std::vector<Index>& path);

// Debug forms, for failing test output.
std::ostream& operator<<(std::ostream& os, const KivoValue& v);
std::ostream& operator<<(std::ostream& os, const ContainerID& id);
inline void PrintTo(const KivoValue& v, std::ostream* os) {
    *os << v;
}

} // namespace kivo::ffi
