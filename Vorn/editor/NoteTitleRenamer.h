#pragma once

// The rename of a note from the editor panel's title field, and the folder
// label beside it. A note on a canvas is renamed through the canvas (its file
// and its reference); a note opened on its own through `onRename`. A file
// that already carries the title's name is not renamed again.
//
// `lastSavedTitle` is the title last known to be the file's name: it moves
// only when a rename succeeded (or was not needed), so after a failed rename
// the same title is tried again and the user is told in a toast. GUI thread only.

#include "VornCore/Document/NoteNode.h"

#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class ToastManager;

class NoteEditorCanvas;

class NoteTitleRenamer : public QObject {
    Q_OBJECT
public:
    using RenameOutcome = std::expected<void, QString>;

    // A failed rename is told through `toasts` unless `onFailure` is set.
    NoteTitleRenamer(NoteEditorCanvas* canvas, ToastManager& toasts, QObject* parent = nullptr);

    QString lastSavedTitle;
    // For a note opened on its own; takes the place of the canvas rename.
    std::function<QCoro::Task<RenameOutcome>(QString)> onRename;
    // Told the message of a failed rename (the panel shows it as a toast; a toast by default).
    std::function<void(const QString&)> onFailure;

    inline static const QString failureMessage = QStringLiteral("Could not rename the note file");

    // The title field committed `title` for the note `noteID`; `node` is the
    // panel's node, whose title changes at once. Another note's title is ignored.
    void renameNote(NoteNode& node, const QString& title, const QUuid& noteID);
    // The rename task of a title; the last one scheduled wins the order of calls.
    QCoro::Task<> performRename(QString title, std::optional<QString> ref, QUuid noteID);
    // Resolves when the last scheduled rename has finished (for callers that must wait).
    bool isRenaming() const { return running_ > 0; }

    // The folder of the note's reference, else the Vault's display name, else "Vault".
    static QString folderLabel(const std::optional<QString>& ref,
                               const std::optional<QString>& vaultDisplayName);

signals:
    void renameFinished(const QString& title, bool succeeded);

private:
    NoteEditorCanvas* canvas_;
    ToastManager& toasts_;
    int running_ = 0;
};

} // namespace vorn
