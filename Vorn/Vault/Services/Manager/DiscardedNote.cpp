#include "Vorn/Vault/Services/Manager/DiscardedNote.h"

#include <ostream>

namespace vorn {

std::ostream& operator<<(std::ostream& os, const DiscardedNote& note) {
    return os << "DiscardedNote{" << note.uuid.toString(QUuid::WithoutBraces).toStdString() << ", "
              << note.contentHash.toStdString() << "}";
}

} // namespace vorn
