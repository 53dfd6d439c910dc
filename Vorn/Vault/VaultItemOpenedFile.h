#pragma once

// The outcome of opening a file row of the Vault browser.

#include "VornCore/Document/NoteNode.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <variant>

namespace vorn {

struct OpenedFileResult {
    // A note shown by a node of the open canvas.
    struct NoteInCanvas {
        NoteNode node;
        QUrl path;
        QString content;
        friend bool operator==(const NoteInCanvas&, const NoteInCanvas&) = default;
    };
    // A note opened on its own.
    struct StandaloneNote {
        QUrl path;
        QString content;
        friend bool operator==(const StandaloneNote&, const StandaloneNote&) = default;
    };
    struct Canvas {
        QUrl path;
        QByteArray data; // the file's bytes
        friend bool operator==(const Canvas&, const Canvas&) = default;
    };
    struct Asset {
        QUrl path;
        friend bool operator==(const Asset&, const Asset&) = default;
    };
    struct Folder {
        QUrl path;
        friend bool operator==(const Folder&, const Folder&) = default;
    };
    struct Unknown {
        QUrl path;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };

    std::variant<NoteInCanvas, StandaloneNote, Canvas, Asset, Folder, Unknown> value;

    const QUrl& path() const {
        return std::visit([](const auto& v) -> const QUrl& { return v.path; }, value);
    }

    friend bool operator==(const OpenedFileResult&, const OpenedFileResult&) = default;
};

} // namespace vorn
