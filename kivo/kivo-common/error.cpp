#include "kivo-common/error.h"

#include "kivo-common/columnar_error.h"
#include "kivo-common/container_id.h"
#include "kivo-common/overloaded.h"

namespace kivo {

namespace {
std::string dec(uint64_t v) {
    return std::to_string(v);
}
} // namespace

std::string KivoTreeError::to_string() const {
    return std::visit(
        Overloaded{
            [](const CyclicMoveError&) -> std::string {
                return "`Cycle move` occurs when moving tree nodes.";
            },
            [](const InvalidParent&) -> std::string { return "The provided parent id is invalid"; },
            [](const TreeNodeParentNotFound& e) -> std::string {
                return "The parent of tree node is not found " + e.node.debug_string();
            },
            [](const TreeNodeNotExist& e) -> std::string {
                return "TreeID " + e.node.debug_string() + " doesn't exist";
            },
            [](const IndexOutOfBound& e) -> std::string {
                return "The index(" + dec(e.index) + ") should be <= the length of children (" + dec(e.len) +
                       ")";
            },
            [](const FractionalIndexNotEnabled&) -> std::string {
                return "Fractional index is not enabled, you should enable it first by "
                       "`KivoTree::set_enable_fractional_index`";
            },
            [](const TreeNodeDeletedOrNotExist& e) -> std::string {
                return "TreeID " + e.node.debug_string() + " is deleted or does not exist";
            },
        },
        v_);
}

std::string KivoEncodeError::to_string() const {
    return std::visit(
        Overloaded{
            [](const FrontiersNotFound& e) -> std::string {
                return "The frontiers are not found in this doc: " + e.text;
            },
            [](const ShallowSnapshotIncompatibleWithOldFormat&) -> std::string {
                return "Shallow snapshot incompatible with old snapshot format. Use new snapshot "
                       "format or avoid shallow snapshots for storage.";
            },
            [](const UnknownContainer&) -> std::string {
                return "Cannot export shallow snapshot with unknown container type. Please upgrade "
                       "the Kivo version.";
            },
        },
        v_);
}

std::string to_string(CannotFindRelativePosition e) {
    switch (e) {
    case CannotFindRelativePosition::ContainerDeleted:
        return "Cannot find relative position. The container is deleted.";
    case CannotFindRelativePosition::HistoryCleared:
        return "Cannot find relative position. It may be that the given id is deleted and the relative "
               "history is "
               "cleared.";
    case CannotFindRelativePosition::IdNotFound:
        return "Cannot find relative position. The id is not found.";
    }
    return "Cannot find relative position. The id is not found.";
}

KivoError::ContainerDeleted::ContainerDeleted(const ContainerID& id)
    : container(std::make_shared<const ContainerID>(id)) {}

KivoError::ContainersNotFound::ContainersNotFound(std::vector<ContainerID> ids)
    : containers(std::make_shared<const std::vector<ContainerID>>(std::move(ids))) {}

KivoError KivoError::from(ColumnarError error) {
    using K = ColumnarError::Kind;
    switch (error.kind) {
    case K::ColumnarDecodeError:
    case K::RleEncodeError:
    case K::RleDecodeError:
    case K::OverflowError:
        return DecodeError{"Failed to decode Columnar: " + error.to_string()};
    default:
        return Unknown{error.to_string()};
    }
}

std::string KivoError::to_string() const {
    return std::visit(
        Overloaded{
            [](const UnmatchedContext& e) -> std::string {
                return "Context's client_id(" + dec(e.found) + ") does not match Container's client_id(" +
                       dec(e.expected) + ")";
            },
            [](const DecodeVersionVectorError&) -> std::string {
                return "Decode error: Version vector error. Please provide correct version.";
            },
            [](const DecodeError& e) -> std::string { return "Decode error: (" + e.text + ")"; },
            [](const DecodeDataCorruptionError&) -> std::string {
                return "Decode error: The data is either corrupted or originates from an older version that "
                       "is "
                       "incompatible due to a breaking change.";
            },
            [](const DecodeChecksumMismatchError&) -> std::string {
                return "Decode error: Checksum mismatch. The data is corrupted.";
            },
            [](const IncompatibleFutureEncodingError& e) -> std::string {
                return "Decode error: Encoding version \"" + dec(e.version) +
                       "\" is incompatible. Kivo's encoding is backward compatible but not forward "
                       "compatible. "
                       "Please upgrade the version of Kivo to support this version of the exported data.";
            },
            [](const JsError& e) -> std::string { return "Js error (" + e.text + ")"; },
            [](const LockError&) -> std::string { return "Cannot get lock or the lock is poisoned"; },
            [](const DuplicatedTransactionError&) -> std::string {
                return "Each AppState can only have one transaction at a time";
            },
            [](const NotFoundError& e) -> std::string { return "Cannot find (" + e.text + ")"; },
            [](const TransactionError& e) -> std::string { return "Transaction error (" + e.text + ")"; },
            [](const OutOfBound& e) -> std::string {
                return "Index out of bound. The given pos is " + dec(e.pos) + ", but the length is " +
                       dec(e.len) + ". " + e.info;
            },
            [](const UsedOpID& e) -> std::string {
                return "Every op id should be unique. ID " + e.id.to_string() +
                       " has been used. You should use a new PeerID to edit the content. ";
            },
            [](const ConcurrentOpsWithSamePeerID& e) -> std::string {
                return "Concurrent ops with the same peer id is not allowed. PeerID: " + dec(e.peer) +
                       ", LastCounter: " + std::to_string(e.last_counter) +
                       ", CurrentCounter: " + std::to_string(e.current);
            },
            [](const TreeError& e) -> std::string { return "Movable Tree Error: " + e.error.to_string(); },
            [](const ArgErr& e) -> std::string { return "Invalid argument (" + e.text + ")"; },
            [](const AutoCommitNotStarted&) -> std::string {
                return "Auto commit has not started. The doc is readonly when detached and detached editing "
                       "is "
                       "not enabled.";
            },
            [](const StyleConfigMissing& e) -> std::string {
                // Fixed wording with the key as the caller wrote it: the
                // application and tools match on this text.
                return "Style configuration missing for \"(" + e.key.to_string() +
                       ")\". Please provide the style configuration using `configTextStyle` on your Kivo "
                       "doc.";
            },
            [](const Unknown& e) -> std::string { return "Unknown Error (" + e.text + ")"; },
            [](const FrontiersNotFound& e) -> std::string {
                return "The given ID (" + e.id.to_string() + ") is not contained by the doc";
            },
            [](const ImportWhenInTxn&) -> std::string {
                return "Cannot import when the doc is in a transaction";
            },
            [](const MisuseDetachedContainer& e) -> std::string {
                return std::string("The given method (") + e.method +
                       ") is not allowed when the container is detached. You should insert the container to "
                       "the "
                       "doc first.";
            },
            [](const NotImplemented& e) -> std::string { return std::string("Not implemented: ") + e.text; },
            [](const ReattachAttachedContainer&) -> std::string {
                return "Reattach a container that is already attached";
            },
            [](const EditWhenDetached&) -> std::string {
                return "Edit is not allowed when the doc is in the detached mode.";
            },
            [](const UndoInvalidIdSpan& e) -> std::string {
                return "The given ID (" + e.id.to_string() + ") is not contained by the doc";
            },
            [](const UndoWithDifferentPeerId& e) -> std::string {
                return "PeerID cannot be changed. Expected: " + dec(e.expected) +
                       ", Actual: " + dec(e.actual);
            },
            [](const UndoGroupAlreadyStarted&) -> std::string {
                return "There is already an active undo group, call `group_end` first";
            },
            [](const InvalidJsonSchema&) -> std::string { return "Invalid JSON schema"; },
            [](const UTF8InUnicodeCodePoint&) -> std::string {
                return "Cannot insert or delete utf-8 in the middle of the codepoint in Unicode";
            },
            [](const UTF16InUnicodeCodePoint&) -> std::string {
                return "Cannot insert or delete utf-16 in the middle of the codepoint in Unicode";
            },
            [](const EndIndexLessThanStartIndex&) -> std::string {
                return "The end index cannot be less than the start index";
            },
            [](const InvalidRootContainerName&) -> std::string {
                return "Invalid root container name! Don't include '/' or '\\0'";
            },
            [](const ImportUpdatesThatDependsOnOutdatedVersion&) -> std::string {
                return "Import Failed: The dependencies of the importing updates are not included in the "
                       "shallow "
                       "history of the doc.";
            },
            [](const SwitchToVersionBeforeShallowRoot&) -> std::string {
                return "You cannot switch a document to a version before the shallow history's start "
                       "version.";
            },
            [](const ContainerDeleted& e) -> std::string {
                return "The container " + e.get().to_string() +
                       " is deleted. You cannot apply the op on a deleted container.";
            },
            [](const InvalidPeerID&) -> std::string {
                return "You cannot set the `PeerID` with `PeerID::MAX`, which is an internal specific value";
            },
            [](const ContainersNotFound& e) -> std::string {
                std::string list = "[";
                bool first = true;
                for (const auto& id : e.get()) {
                    if (!first) {
                        list += ", ";
                    }
                    first = false;
                    list += id.debug_string();
                }
                list += "]";
                return "The containers " + list + " are not found in the doc";
            },
            [](const ImportUnsupportedEncodingMode&) -> std::string {
                return "Import failed: Deprecated encoding mode";
            },
        },
        v_);
}

std::ostream& operator<<(std::ostream& os, const KivoError& e) {
    return os << e.to_string();
}
std::ostream& operator<<(std::ostream& os, const KivoTreeError& e) {
    return os << e.to_string();
}
std::ostream& operator<<(std::ostream& os, const KivoEncodeError& e) {
    return os << e.to_string();
}
std::ostream& operator<<(std::ostream& os, CannotFindRelativePosition e) {
    return os << to_string(e);
}

} // namespace kivo
