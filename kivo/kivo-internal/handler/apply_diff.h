#pragma once
// A container diff written as local operations through the container's
// handler, so that the container undergoes the diff. Child containers are
// not carried over by value: a diff that inserts one makes a new empty
// container of its kind and enters the diff's id -> the new id in the
// remap table; the caller applies the child's own diff through the table.
//
// Runs through the automatic transaction of `doc`; holds no lock of its
// own. The first error of a handler operation ends the call; operations
// written before it stay in the transaction.

#include "kivo-common/container_id.h"
#include "kivo-common/error.h"
#include "kivo-internal/diff_batch.h"
#include "kivo-internal/event/diff.h"

#include <expected>

namespace kivo {

class KivoDoc;

// A diff of another form than the container's kind is an internal error.
[[nodiscard]] std::expected<void, KivoError>
apply_diff_to_container(const KivoDoc& doc, const ContainerID& id, Diff diff, ContainerRemap& remap);

} // namespace kivo
