#pragma once

// One running write of a note file, started by the canvas state's note and
// excerpt saves and kept in `CanvasNoteWrites::noteWriteTasks` by note identifier.
// Any number of callers may wait for it; it finishes exactly once, with
// success or with the save's error.
//
// GUI thread only. Waiters hold it by shared_ptr, so it outlives a
// replacement in the map while they wait.

#include "VornCore/Vault/VaultError.h"

#include <QObject>
#include <expected>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class NoteWriteTask final : public QObject {
    Q_OBJECT

public:
    using Result = std::expected<void, VaultError>;

    using QObject::QObject;

    bool isFinished() const { return result_.has_value(); }
    // Absent while running.
    const std::optional<Result>& result() const { return result_; }

    // Records the outcome and wakes the waiters; later calls change nothing.
    void finish(Result result);
    // The outcome, at once when finished, else once the write finishes.
    QCoro::Task<Result> wait();

signals:
    void finished();

private:
    std::optional<Result> result_;
};

} // namespace vorn
