#include "VornVaultWatcher.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace vornsupport {

namespace {

// What every folder watch listens for. IN_DONT_FOLLOW keeps links to folders
// outside the tree (and link loops) out; IN_ONLYDIR refuses files.
constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW |
                               IN_ONLYDIR;

QString joined(const QString& folder, const char* name) {
    return folder + QLatin1Char('/') + QString::fromUtf8(name);
}

bool isSameOrBelow(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Owns one file descriptor and closes it once, on reset or destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace

struct VornVaultWatcher::State {
    UniqueFd fd;
    AddWatch addWatch = [](int fd, const char* path, uint32_t mask) {
        return inotify_add_watch(fd, path, mask);
    };
    WatchFailureCallback onWatchFailure;
    int rootWatch = -1;
    QString root;
    ChangeCallback onChange;
    MoveCallback onMove;
    QHash<int, QString> folders; // watch descriptor -> folder path
    // Both are released with deleteLater: stop may run inside their signals.
    QSocketNotifier* notifier = nullptr;
    QTimer* latency = nullptr;
    // The batch being gathered.
    QStringList paths;
    std::vector<std::pair<QString, QString>> moves;
    bool rescan = false;
    unsigned generation = 0; // raised by every stop, so callbacks can tell

    // The root itself may be reached through a link; nothing below it is.
    void watchTree(const QString& folder, bool followLink = false) {
        const uint32_t mask = followLink ? (watchMask & ~uint32_t(IN_DONT_FOLLOW)) : watchMask;
        if (!watchFolder(folder, mask))
            return;
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            watchFolder(it.next(), watchMask);
    }

    // A failed watch loses the folder's change events, so it is never silent.
    bool watchFolder(const QString& folder, uint32_t mask) {
        const int wd = addWatch(fd.get(), folder.toUtf8().constData(), mask);
        if (wd >= 0) {
            folders.insert(wd, folder);
            return true;
        }
        const int error = errno;
        const QString reason =
            error == ENOSPC
                ? QStringLiteral("the inotify watch limit is reached (fs.inotify.max_user_watches)")
                : QString::fromLocal8Bit(::strerror(error));
        qWarning("VornVaultWatcher: cannot watch %s: %s", qUtf8Printable(folder), qUtf8Printable(reason));
        if (WatchFailureCallback report = onWatchFailure)
            report(folder, reason);
        return false;
    }

    void unwatchTree(const QString& folder) {
        for (auto it = folders.begin(); it != folders.end();) {
            if (isSameOrBelow(it.value(), folder)) {
                inotify_rm_watch(fd.get(), it.key());
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    void renameTree(const QString& from, const QString& to) {
        for (auto it = folders.begin(); it != folders.end(); ++it)
            if (isSameOrBelow(it.value(), from))
                it.value() = to + it.value().mid(from.size());
    }

    // Drains the descriptor into the batch. Every record is bounds-checked
    // against the bytes the kernel returned.
    void readEvents() {
        struct PendingMove {
            QString path;
            bool isFolder;
        };
        QHash<uint32_t, PendingMove> movedFrom;
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(fd.get(), buffer, sizeof buffer);
            if (length <= 0)
                break;
            ssize_t offset = 0;
            while (offset + static_cast<ssize_t>(sizeof(struct inotify_event)) <= length) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
                const ssize_t recordSize = static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                if (offset + recordSize > length)
                    break;
                offset += recordSize;
                const char* name = event->len > 0 ? event->name : nullptr;
                if (name && ::strnlen(name, event->len) == event->len)
                    name = nullptr; // not terminated inside its record
                handle(*event, name, movedFrom);
            }
        }
        // A move whose other half lies outside the tree.
        for (auto it = movedFrom.cbegin(); it != movedFrom.cend(); ++it)
            if (it->isFolder)
                unwatchTree(it->path);
    }

    template <class Moves>
    void handle(const struct inotify_event& event, const char* name, Moves& movedFrom) {
        if (event.mask & IN_Q_OVERFLOW) {
            rescan = true;
            return;
        }
        const auto folder = folders.constFind(event.wd);
        if (folder == folders.cend())
            return;
        if (event.mask & IN_IGNORED) {
            if (event.wd == rootWatch)
                rescan = true;
            folders.erase(folder);
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // A folder below the root is reported through its parent's event.
            if (event.wd == rootWatch)
                rescan = true;
            return;
        }
        const QString path = name ? joined(*folder, name) : *folder;
        const bool isFolder = event.mask & IN_ISDIR;
        paths.append(path);
        if (event.mask & IN_MOVED_FROM) {
            movedFrom.insert(event.cookie, {path, isFolder});
        } else if (event.mask & IN_MOVED_TO) {
            const auto from = movedFrom.find(event.cookie);
            if (from != movedFrom.end()) {
                moves.emplace_back(from->path, path);
                if (isFolder)
                    renameTree(from->path, path);
                movedFrom.erase(from);
            } else if (isFolder) {
                watchTree(path);
            }
        } else if ((event.mask & IN_CREATE) && isFolder) {
            watchTree(path);
        }
    }
};

VornVaultWatcher::VornVaultWatcher() : state_(std::make_unique<State>()), alive_(std::make_shared<int>(0)) {}

VornVaultWatcher::~VornVaultWatcher() {
    stop();
}

bool VornVaultWatcher::start(const QString& root, ChangeCallback onChange, MoveCallback onMove) {
    stop();
    State& s = *state_;
    QString cleanRoot = root;
    while (cleanRoot.size() > 1 && cleanRoot.endsWith(QLatin1Char('/')))
        cleanRoot.chop(1);
    if (cleanRoot.isEmpty() || !QFileInfo(cleanRoot).isDir())
        return false;
    s.fd = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!s.fd.valid()) {
        qWarning("VornVaultWatcher: cannot create an inotify instance: %s", ::strerror(errno));
        return false;
    }
    s.watchTree(cleanRoot, true);
    s.rootWatch = s.folders.key(cleanRoot, -1);
    if (s.rootWatch < 0) {
        stop();
        return false;
    }
    s.root = cleanRoot;
    s.onChange = std::move(onChange);
    s.onMove = std::move(onMove);

    std::weak_ptr<int> alive = alive_;
    const unsigned generation = s.generation;
    // Hands the gathered batch over. A callback may stop or release the
    // watcher, so nothing of it is touched once the watcher is gone or
    // stopped.
    auto flush = [this, alive, generation] {
        State& st = *state_;
        if (st.paths.isEmpty() && !st.rescan)
            return false;
        QStringList batch = st.rescan ? QStringList{st.root} : std::move(st.paths);
        auto moves = st.rescan ? decltype(st.moves){} : std::move(st.moves);
        st.paths.clear();
        st.moves.clear();
        st.rescan = false;
        if (st.onChange)
            st.onChange(batch);
        for (const auto& [from, to] : moves) {
            if (alive.expired() || state_->generation != generation || !state_->onMove)
                return false;
            state_->onMove(from, to);
        }
        return true;
    };
    s.latency = new QTimer;
    s.latency->setSingleShot(true);
    s.latency->setInterval(latencyMilliseconds);
    s.notifier = new QSocketNotifier(s.fd.get(), QSocketNotifier::Read);
    QObject::connect(s.notifier, &QSocketNotifier::activated, s.notifier, [this, flush, alive, generation] {
        state_->readEvents();
        if (state_->latency->isActive())
            return; // joins the batch of the running latency window
        if (flush() && !alive.expired() && state_->generation == generation)
            state_->latency->start();
    });
    QObject::connect(s.latency, &QTimer::timeout, s.latency, [this, flush, alive, generation] {
        if (flush() && !alive.expired() && state_->generation == generation)
            state_->latency->start();
    });
    return true;
}

void VornVaultWatcher::stop() {
    State& s = *state_;
    ++s.generation;
    if (s.latency) {
        s.latency->stop();
        QObject::disconnect(s.latency, nullptr, nullptr, nullptr);
        s.latency->deleteLater();
        s.latency = nullptr;
    }
    if (s.notifier) {
        s.notifier->setEnabled(false);
        QObject::disconnect(s.notifier, nullptr, nullptr, nullptr);
        s.notifier->deleteLater();
        s.notifier = nullptr;
    }
    s.fd.reset();
    s.rootWatch = -1;
    s.folders.clear();
    s.root.clear();
    s.onChange = nullptr;
    s.onMove = nullptr;
    s.paths.clear();
    s.moves.clear();
    s.rescan = false;
}

void VornVaultWatcher::setWatchFailureCallback(WatchFailureCallback onFailure) {
    state_->onWatchFailure = std::move(onFailure);
}

void VornVaultWatcher::setAddWatch(AddWatch addWatch) {
    state_->addWatch = std::move(addWatch);
}

} // namespace vornsupport
