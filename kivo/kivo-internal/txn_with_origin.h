#pragma once

// Opening a local transaction on a document: the one place that does it
// (auto-commit and explicit transactions both come here).
//
// A detached document (showing a checked-out old version) refuses unless
// detached editing is enabled. The new transaction gets the document's
// commit hook, which hands queued events to the observer and committed
// updates to local-update subscribers; the hook's body is the document
// core's (`Doc::make_commit_hook`).
//
// `Doc` provides: is_detached(), detached_editing(), a nested
// `Transaction` type with static new_with_origin(Doc&, InternalString) and
// set_on_commit(hook), and make_commit_hook().

#include "kivo-common/error.h"
#include "kivo-common/internal_string.h"

#include <expected>
#include <string_view>

namespace kivo {

inline constexpr const char* kReadonlyDetachedMessage =
    "KivoDoc is in readonly detached mode. To make it writable in detached mode, call "
    "`set_detached_editing(true)`.";

template <typename Doc>
[[nodiscard]] std::expected<typename Doc::Transaction, KivoError> txn_with_origin(Doc& doc,
                                                                                  std::string_view origin) {
    if (doc.is_detached() && !doc.detached_editing()) {
        return std::unexpected(KivoError(KivoError::TransactionError{kReadonlyDetachedMessage}));
    }
    InternalString name(origin);
    auto txn = Doc::Transaction::new_with_origin(doc, std::move(name));
    // Replaces any hook the transaction came with.
    txn.set_on_commit(doc.make_commit_hook());
    return txn;
}

} // namespace kivo
