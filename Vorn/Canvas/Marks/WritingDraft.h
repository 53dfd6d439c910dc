#pragma once

// The unsaved text of an interrupted mark or excerpt text edit, with what it
// belongs to: the edited item, its Vault, its canvas (identifier, else the
// canvas file) and, for excerpts, the source note. A plain value.

#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace vorn {

enum class WritingDraftKind { mark, excerpt };

struct WritingDraft {
    WritingDraftKind kind = WritingDraftKind::mark;
    QUuid targetID;
    std::optional<QUuid> vaultID;
    std::optional<QUuid> canvasID;
    std::optional<QUrl> canvasPath;
    std::optional<QUuid> noteID;
    QString text;

    friend bool operator==(const WritingDraft&, const WritingDraft&) = default;
};

} // namespace vorn
