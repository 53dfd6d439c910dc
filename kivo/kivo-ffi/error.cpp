#include "kivo-ffi/error.h"

#include "kivo-internal/handler/text_update.h"
#include "kivo-internal/jsonpath/jsonpath_error.h"
#include "kivo-internal/kivo_doc_history.h"

#include <array>

namespace kivo::ffi {

namespace {

// One name per variant of kivo::KivoError, in its declared order.
constexpr std::array<const char*, std::variant_size_v<kivo::KivoError::Variant>> kKivoErrorNames = {
    "UnmatchedContext",
    "DecodeVersionVectorError",
    "DecodeError",
    "DecodeDataCorruptionError",
    "DecodeChecksumMismatchError",
    "IncompatibleFutureEncodingError",
    "JsError",
    "LockError",
    "DuplicatedTransactionError",
    "NotFoundError",
    "TransactionError",
    "OutOfBound",
    "UsedOpID",
    "ConcurrentOpsWithSamePeerID",
    "TreeError",
    "ArgErr",
    "AutoCommitNotStarted",
    "StyleConfigMissing",
    "Unknown",
    "FrontiersNotFound",
    "ImportWhenInTxn",
    "MisuseDetachedContainer",
    "NotImplemented",
    "ReattachAttachedContainer",
    "EditWhenDetached",
    "UndoInvalidIdSpan",
    "UndoWithDifferentPeerId",
    "UndoGroupAlreadyStarted",
    "InvalidJsonSchema",
    "UTF8InUnicodeCodePoint",
    "UTF16InUnicodeCodePoint",
    "EndIndexLessThanStartIndex",
    "InvalidRootContainerName",
    "ImportUpdatesThatDependsOnOutdatedVersion",
    "SwitchToVersionBeforeShallowRoot",
    "ContainerDeleted",
    "InvalidPeerID",
    "ContainersNotFound",
    "ImportUnsupportedEncodingMode",
};

constexpr std::array<const char*, 3> kEncodeErrorNames = {
    "FrontiersNotFound", "ShallowSnapshotIncompatibleWithOldFormat", "UnknownContainer"};

} // namespace

const char* case_name(const kivo::KivoError& e) {
    return kKivoErrorNames.at(e.index());
}

Error Error::from(const kivo::KivoError& e) {
    return Error{ErrorKind::KivoError, case_name(e), e.to_string()};
}

Error Error::from(const kivo::KivoEncodeError& e) {
    return Error{ErrorKind::KivoEncodeError, kEncodeErrorNames.at(e.variant().index()), e.to_string()};
}

Error Error::from(kivo::CannotFindRelativePosition e) {
    const char* name = "IdNotFound";
    switch (e) {
    case kivo::CannotFindRelativePosition::ContainerDeleted:
        name = "ContainerDeleted";
        break;
    case kivo::CannotFindRelativePosition::HistoryCleared:
        name = "HistoryCleared";
        break;
    case kivo::CannotFindRelativePosition::IdNotFound:
        break;
    }
    return Error{ErrorKind::CannotFindRelativePosition, name, kivo::to_string(e)};
}

Error Error::from(const kivo::ChangeTravelError& e) {
    const char* name = e.as<kivo::ChangeTravelError::TargetIdNotFound>() != nullptr
                           ? "TargetIdNotFound"
                           : "TargetVersionNotIncluded";
    return Error{ErrorKind::ChangeTravelError, name, e.to_string()};
}

Error Error::from(const kivo::jsonpath::JsonPathError& e) {
    const char* name = e.kind == kivo::jsonpath::JsonPathError::Kind::InvalidJsonPath ? "InvalidJsonPath"
                                                                                      : "EvaluationError";
    return Error{ErrorKind::JsonPathError, name, e.to_string()};
}

Error Error::from(const kivo::UpdateError& e) {
    if (const kivo::KivoError* refused = e.refused()) {
        return from(*refused);
    }
    return Error{ErrorKind::UpdateTimeoutError, "Timeout", e.to_string()};
}

Error Error::internal(std::string message) {
    return Error{ErrorKind::Internal, "InternalError", std::move(message)};
}

Error Error::kivo(std::string name, std::string message) {
    return Error{ErrorKind::KivoError, std::move(name), std::move(message)};
}

const char* to_string(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::KivoError:
        return "KivoError";
    case ErrorKind::KivoEncodeError:
        return "KivoEncodeError";
    case ErrorKind::CannotFindRelativePosition:
        return "CannotFindRelativePosition";
    case ErrorKind::ChangeTravelError:
        return "ChangeTravelError";
    case ErrorKind::JsonPathError:
        return "JsonPathError";
    case ErrorKind::UpdateTimeoutError:
        return "UpdateTimeoutError";
    case ErrorKind::Internal:
        return "Internal";
    }
    return "Internal";
}

std::ostream& operator<<(std::ostream& os, const Error& e) {
    return os << to_string(e.kind) << "::" << e.name << ": " << e.message;
}

} // namespace kivo::ffi
