#include "VornCore/Markdown/DocumentBlocks.h"

#include <algorithm>

namespace vorn {

QString BlockKind::linePrefix() const {
    switch (kind) {
    case Case::heading:
        return QString(std::clamp(level, 1, 6), u'#') + u' ';
    case Case::taskListItem:
        return checked ? u"- [x] "_qs : u"- [ ] "_qs;
    case Case::bulletListItem:
        return u"- "_qs;
    case Case::orderedListItem:
        return u"1. "_qs;
    case Case::blockquote:
        return u"> "_qs;
    default:
        return QString();
    }
}

bool operator==(const BlockKind& a, const BlockKind& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case BlockKind::Case::heading:
        return a.level == b.level;
    case BlockKind::Case::taskListItem:
        return a.checked == b.checked;
    case BlockKind::Case::codeBlock:
        return a.fenced == b.fenced && a.language == b.language;
    default:
        return true;
    }
}

} // namespace vorn
