#include "VornCore/Canvas/Presentation/WritingRenderItem.h"

#include <ostream>

namespace vorn {

std::ostream& operator<<(std::ostream& os, const WritingRenderItem& item) {
    os << "WritingRenderItem(" << item.id.toString(QUuid::WithoutBraces).toStdString() << ", "
       << item.boundsWorld << (item.isExcerpt ? ", excerpt" : ", mark");
    if (item.mark)
        os << ", text=\"" << item.mark->text.value_or(QString()).toStdString() << '"';
    return os << ')';
}

} // namespace vorn
