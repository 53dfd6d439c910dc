#pragma once

// Bookmarks of folders the user picked, in place of the platform's
// security-scoped bookmarks.
//
// Byte format (version 1), a compact JSON object:
//   {"v":1,"path":"<standardised absolute path>","dev":<device>,"ino":<inode>}
//   v     integer, 1
//   path  string, the standardised path (no "." or "..", no trailing "/")
//   dev   unsigned integer, st_dev of the item when the bookmark was made
//   ino   unsigned integer, st_ino of the item when the bookmark was made
// Resolving checks that the item is still there; a bookmark whose path now
// holds another item (another device or inode) resolves, marked stale, so
// the caller can make a fresh one. Access to a resolved location needs no
// scope on Linux: opening and closing one is a no-op that succeeds.
//
// Stateless; any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <expected>
#include <utility>

namespace vorn::Bookmark {

struct Error {
    QString localizedDescription;
    friend bool operator==(const Error&, const Error&) = default;
};

struct Resolved {
    QUrl url;
    bool isStale = false;
};

// Fails when nothing exists at the URL.
[[nodiscard]] std::expected<QByteArray, Error> make(const QUrl& url);
// Fails on bytes that are no bookmark and when the item is gone.
[[nodiscard]] std::expected<Resolved, Error> resolve(const QByteArray& bookmark);

// The security scope of a location: always opens, closing does nothing.
bool startAccessing(const QUrl& url);
void stopAccessing(const QUrl& url);

// Opens a location's security scope and closes it on every path out of a block.
class ScopedAccess {
public:
    explicit ScopedAccess(QUrl url) : url_(std::move(url)), open_(startAccessing(url_)) {}
    ~ScopedAccess() {
        if (open_)
            stopAccessing(url_);
    }
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

private:
    QUrl url_;
    bool open_;
};

} // namespace vorn::Bookmark
