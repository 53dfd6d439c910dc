#pragma once

// The memo of a link's label derived from its source note: the hash of the
// Markdown and the target it was derived for, and the label found.

#include <QString>
#include <QUuid>
#include <optional>

namespace vorn {

struct DerivedLabelMemo {
    QString markdownHash;
    std::optional<QUuid> targetID;
    std::optional<QString> label;

    friend bool operator==(const DerivedLabelMemo&, const DerivedLabelMemo&) = default;
};

} // namespace vorn
