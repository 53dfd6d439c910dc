#pragma once

// Where the file system monitor posts what it learnt of notes changed by
// other programs. It stands in for the platform's default notification
// centre: the application makes one, its monitor posts there and observers
// connect to it without knowing which monitor posts. Posted on the GUI
// thread, with no sender object.
//
//   "vornNoteContentChanged"  path: the note's file URL; markdown: its full text as read
//   "vornNoteDeleted"         path: the file URL

#include <QObject>
#include <QString>
#include <QUrl>

namespace vorn {

class NoteChangeNotificationCenter final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* noteContentChangedName = "vornNoteContentChanged";
    static constexpr const char* noteDeletedName = "vornNoteDeleted";

signals:
    void vornNoteContentChanged(const QUrl& path, const QString& markdown);
    void vornNoteDeleted(const QUrl& path);
};

} // namespace vorn
