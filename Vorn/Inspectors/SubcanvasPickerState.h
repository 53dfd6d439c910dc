#pragma once

// The state of the subcanvas picker, without widgets: the listing of the
// Vault's canvas files, the name of a new canvas and its creation.
//
// States: loading (the listing runs on a worker thread), then empty or list;
// creating while `onCreateNew` runs (Create shows progress; Create, Cancel
// and every row are refused); failed after a false result (the error text
// shows until the next creation starts). The picker never writes a file: it
// hands the chosen file to `onSelectExisting` and the trimmed name to
// `onCreateNew`.
//
// A name becomes a canvas file name, so only a name that is one file-name
// component is passed on (see CanvasFileName); any other name fails at once
// with the creation error text, and the creator checks it again.
//
// `changed` fires after every change of what the picker shows. The object
// lives on the GUI thread; a creation that outlives it finishes without
// touching it.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class SubcanvasPickerState final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* creationFailedMessage =
        "The canvas could not be created. Check the name and try again.";

    // `canvasesFolder` is the sidecar's "Canvases" folder (absent without a
    // sidecar); `vaultRoot` the open Vault (absent without one). `close` is
    // the presentation's dismissal.
    SubcanvasPickerState(std::optional<QUrl> vaultRoot, std::optional<QUrl> canvasesFolder,
                         std::function<void(const QUrl&)> onSelectExisting,
                         std::function<QCoro::Task<bool>(QString)> onCreateNew, std::function<void()> close,
                         QObject* parent = nullptr);

    // The canvas files below a folder, at any depth: regular files whose
    // extension, lower-cased, is "json" or "vorncanvas"; hidden files and
    // folders skipped; a missing or unreadable folder gives none. Sorted by
    // full path, case-insensitively with digit runs compared by value. Any
    // thread.
    static std::vector<QUrl> pickableCanvasFiles(const QUrl& folder);

    // Starts the listing on a worker thread; `changed` fires when it is in.
    void loadCanvases();

    bool isLoading() const { return isLoading_; }
    bool isCreating() const { return isCreating_; }
    const std::vector<QUrl>& canvases() const { return canvases_; }
    const QString& newCanvasName() const { return newCanvasName_; }
    void setNewCanvasName(const QString& name);
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool nameFocused() const { return nameFocused_; }
    bool canCreate() const;
    // "Canvases/Archive/old.json" for a file in the canvas folder; the file
    // name without a Vault.
    QString relativePath(const QUrl& url) const;
    // The file name without its extension.
    static QString displayName(const QUrl& url);

    void createNewCanvas();
    void selectExisting(const QUrl& url);
    void close();

signals:
    void changed();

private:
    std::optional<QUrl> vaultRoot_;
    std::optional<QUrl> canvasesFolder_;
    std::function<void(const QUrl&)> onSelectExisting_;
    std::function<QCoro::Task<bool>(QString)> onCreateNew_;
    std::function<void()> close_;
    std::vector<QUrl> canvases_;
    QString newCanvasName_;
    bool isLoading_ = true;
    bool isCreating_ = false;
    std::optional<QString> errorMessage_;
    bool nameFocused_ = false;
    int listingGeneration_ = 0;
};

} // namespace vorn
