#include "Vorn/Vault/Services/Monitor/FileSystemMonitorChangeEvent.h"

#include <ostream>

namespace vorn {

FileChangeEvent FileChangeEvent::make(ChangeType type, QUrl path, std::optional<QUrl> newPath) {
    return FileChangeEvent{QUuid::createUuid(), type, std::move(path), QDateTime::currentDateTimeUtc(),
                           std::move(newPath)};
}

std::ostream& operator<<(std::ostream& os, FileChangeEvent::ChangeType type) {
    return os << rawValue(type);
}

std::ostream& operator<<(std::ostream& os, const FileChangeEvent& event) {
    os << "FileChangeEvent{" << event.type << ' ' << event.path.toString().toStdString();
    if (event.newPath)
        os << " -> " << event.newPath->toString().toStdString();
    return os << '}';
}

} // namespace vorn
