#pragma once

// A note node created together with its Markdown file, and where that note
// lives: captured when the note is created, so that publishing or
// withdrawing it later acts on the Vault it was created in, even after the
// user switched Vaults. Plain values.

#include "VornCore/Document/NoteNode.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace vorn {

class KivoDocStore;

struct CreationStorage {
    QUrl vaultRoot;
    QUrl indexURL;                     // <sidecar directory>/index.json
    QString workspaceID;               // lower-case Vault UUID text, or "local"
    KivoDocStore* noteStore = nullptr; // the coordinator's store at creation; not owned

    friend bool operator==(const CreationStorage&, const CreationStorage&) = default;
};

struct CreatedNode {
    NoteNode node;
    std::optional<CreationStorage> storage; // absent without a Vault or sidecar at creation
    // "<device>:<file number>:<creation seconds>" the index recorded for the
    // new file right after it was written; absent when none was written.
    std::optional<QString> fileIdentity;

    friend bool operator==(const CreatedNode&, const CreatedNode&) = default;
};

} // namespace vorn
