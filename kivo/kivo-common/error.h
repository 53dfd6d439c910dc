#pragma once
// The engine's error vocabulary. Each variant has a fixed display text,
// the message that reaches the application through the object API.
// Errors are plain values; text payloads own their text.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"

namespace kivo {

class ContainerID;
struct ColumnarError;

class KivoTreeError {
public:
    struct CyclicMoveError {};
    struct InvalidParent {};
    struct TreeNodeParentNotFound {
        TreeID node;
    };
    struct TreeNodeNotExist {
        TreeID node;
    };
    struct IndexOutOfBound {
        size_t len = 0;
        size_t index = 0;
    };
    struct FractionalIndexNotEnabled {};
    struct TreeNodeDeletedOrNotExist {
        TreeID node;
    };
    using Variant = std::variant<CyclicMoveError, InvalidParent, TreeNodeParentNotFound, TreeNodeNotExist,
                                 IndexOutOfBound, FractionalIndexNotEnabled, TreeNodeDeletedOrNotExist>;

    template <class T>
    requires std::is_constructible_v<Variant, T> KivoTreeError(T v)
        : v_(std::move(v)) {} // NOLINT: each variant converts

    [[nodiscard]] const Variant& variant() const { return v_; }
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&v_);
    }
    [[nodiscard]] size_t index() const { return v_.index(); }
    [[nodiscard]] std::string to_string() const;

private:
    Variant v_;
};

class KivoEncodeError {
public:
    struct FrontiersNotFound {
        std::string text;
    };
    struct ShallowSnapshotIncompatibleWithOldFormat {};
    struct UnknownContainer {};
    using Variant =
        std::variant<FrontiersNotFound, ShallowSnapshotIncompatibleWithOldFormat, UnknownContainer>;

    template <class T>
    requires std::is_constructible_v<Variant, T> KivoEncodeError(T v) : v_(std::move(v)) {} // NOLINT

    [[nodiscard]] const Variant& variant() const { return v_; }
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&v_);
    }
    [[nodiscard]] std::string to_string() const;

private:
    Variant v_;
};

enum class CannotFindRelativePosition : uint8_t { ContainerDeleted, HistoryCleared, IdNotFound };
[[nodiscard]] std::string to_string(CannotFindRelativePosition e);

class KivoError {
public:
    struct UnmatchedContext {
        PeerID expected = 0;
        PeerID found = 0;
    };
    struct DecodeVersionVectorError {};
    struct DecodeError {
        std::string text;
    };
    struct DecodeDataCorruptionError {};
    struct DecodeChecksumMismatchError {};
    struct IncompatibleFutureEncodingError {
        size_t version = 0;
    };
    struct JsError {
        std::string text;
    };
    struct LockError {};
    struct DuplicatedTransactionError {};
    struct NotFoundError {
        std::string text;
    };
    struct TransactionError {
        std::string text;
    };
    struct OutOfBound {
        size_t pos = 0;
        size_t len = 0;
        std::string info;
    };
    struct UsedOpID {
        ID id;
    };
    struct ConcurrentOpsWithSamePeerID {
        PeerID peer = 0;
        Counter last_counter = 0;
        Counter current = 0;
    };
    struct TreeError {
        KivoTreeError error;
    };
    struct ArgErr {
        std::string text;
    };
    struct AutoCommitNotStarted {};
    struct StyleConfigMissing {
        InternalString key;
    };
    struct Unknown {
        std::string text;
    };
    struct FrontiersNotFound {
        ID id;
    };
    struct ImportWhenInTxn {};
    struct MisuseDetachedContainer {
        const char* method = "";
    };
    struct NotImplemented {
        const char* text = "";
    };
    struct ReattachAttachedContainer {};
    struct EditWhenDetached {};
    struct UndoInvalidIdSpan {
        ID id;
    };
    struct UndoWithDifferentPeerId {
        PeerID expected = 0;
        PeerID actual = 0;
    };
    struct UndoGroupAlreadyStarted {};
    struct InvalidJsonSchema {};
    struct UTF8InUnicodeCodePoint {
        size_t pos = 0;
    };
    struct UTF16InUnicodeCodePoint {
        size_t pos = 0;
    };
    struct EndIndexLessThanStartIndex {
        size_t start = 0;
        size_t end = 0;
    };
    struct InvalidRootContainerName {};
    struct ImportUpdatesThatDependsOnOutdatedVersion {};
    struct SwitchToVersionBeforeShallowRoot {};
    struct ContainerDeleted {
        std::shared_ptr<const ContainerID> container; // boxed: ContainerID includes this header
        explicit ContainerDeleted(const ContainerID& id);
        const ContainerID& get() const { return *container; }
    };
    struct InvalidPeerID {};
    struct ContainersNotFound {
        std::shared_ptr<const std::vector<ContainerID>> containers;
        explicit ContainersNotFound(std::vector<ContainerID> ids);
        const std::vector<ContainerID>& get() const { return *containers; }
    };
    struct ImportUnsupportedEncodingMode {};

    using Variant =
        std::variant<UnmatchedContext, DecodeVersionVectorError, DecodeError, DecodeDataCorruptionError,
                     DecodeChecksumMismatchError, IncompatibleFutureEncodingError, JsError, LockError,
                     DuplicatedTransactionError, NotFoundError, TransactionError, OutOfBound, UsedOpID,
                     ConcurrentOpsWithSamePeerID, TreeError, ArgErr, AutoCommitNotStarted, StyleConfigMissing,
                     Unknown, FrontiersNotFound, ImportWhenInTxn, MisuseDetachedContainer, NotImplemented,
                     ReattachAttachedContainer, EditWhenDetached, UndoInvalidIdSpan, UndoWithDifferentPeerId,
                     UndoGroupAlreadyStarted, InvalidJsonSchema, UTF8InUnicodeCodePoint,
                     UTF16InUnicodeCodePoint, EndIndexLessThanStartIndex, InvalidRootContainerName,
                     ImportUpdatesThatDependsOnOutdatedVersion, SwitchToVersionBeforeShallowRoot,
                     ContainerDeleted, InvalidPeerID, ContainersNotFound, ImportUnsupportedEncodingMode>;

    template <class T>
    requires std::is_constructible_v<Variant, T> KivoError(T v)
        : v_(std::move(v)) {}                                   // NOLINT: each variant converts
    KivoError(KivoTreeError e) : v_(TreeError{std::move(e)}) {} // NOLINT

    // Columnar decode kinds (ColumnarDecodeError, RleEncodeError,
    // RleDecodeError, OverflowError) become DecodeError "Failed to decode
    // Columnar: <text>"; every other kind becomes Unknown "<text>".
    static KivoError from(ColumnarError error);

    [[nodiscard]] const Variant& variant() const { return v_; }
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&v_);
    }
    template <class T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(v_);
    }
    // The declared position of the variant (0 UnmatchedContext ...).
    [[nodiscard]] size_t index() const { return v_.index(); }
    [[nodiscard]] std::string to_string() const;

private:
    Variant v_;
};

std::ostream& operator<<(std::ostream& os, const KivoError& e);
std::ostream& operator<<(std::ostream& os, const KivoTreeError& e);
std::ostream& operator<<(std::ostream& os, const KivoEncodeError& e);
std::ostream& operator<<(std::ostream& os, CannotFindRelativePosition e);

} // namespace kivo
