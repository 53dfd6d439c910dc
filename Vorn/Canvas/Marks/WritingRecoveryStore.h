#pragma once

// Keeps the drafts of interrupted mark and excerpt text edits so that they
// can be offered again. One draft per edited item: saving a draft replaces
// an earlier one of the same target. GUI thread only.

#include "Vorn/Canvas/Marks/WritingDraft.h"

#include <QObject>
#include <vector>

namespace vorn {

class WritingRecoveryStore final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<WritingDraft>& drafts() const { return drafts_; }
    void save(const WritingDraft& draft) {
        std::erase_if(drafts_, [&](const WritingDraft& d) { return d.targetID == draft.targetID; });
        drafts_.push_back(draft);
        emit draftsChanged();
    }
    void remove(const QUuid& targetID) {
        if (std::erase_if(drafts_, [&](const WritingDraft& d) { return d.targetID == targetID; }) > 0)
            emit draftsChanged();
    }

signals:
    void draftsChanged();

private:
    std::vector<WritingDraft> drafts_;
};

} // namespace vorn
