#pragma once

// Running a step that reads damaged input in a forked child with a time
// limit, so that a crash or a hang is one failed test instead of a dead test
// binary; and a record of every file below a folder, to check that nothing
// was lost or changed.
//
// The child runs the step and reports through a pipe: an empty text is
// success, anything else is the failure. It leaves with _exit, so nothing of
// the parent's test run is torn down twice. Files the child writes are seen
// by the parent afterwards.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vorn::testing {

struct ChildRun {
    bool passed = false;
    std::string failure; // why not: the step's text, the signal, the exit code or the time-out
};

// Runs `step` in a child process, killed after `limit`.
inline ChildRun runInChild(const std::function<std::string()>& step,
                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    int channel[2];
    if (::pipe(channel) != 0)
        return {false, "no pipe: " + std::string(std::strerror(errno))};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return {false, "no fork: " + std::string(std::strerror(errno))};
    if (child == 0) {
        ::close(channel[0]);
        std::string failure;
        try {
            failure = step();
        } catch (const std::exception& e) {
            failure = std::string("exception: ") + e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        for (std::size_t written = 0; written < failure.size();) {
            const ssize_t n = ::write(channel[1], failure.data() + written, failure.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        ::close(channel[1]);
        std::fflush(nullptr);
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(channel[1]);

    int status = 0;
    bool finished = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            finished = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!finished) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(channel[0]);
        return {false, "timed out after " + std::to_string(limit.count()) + " ms"};
    }
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    if (WIFSIGNALED(status))
        return {false, "crashed with signal " + std::to_string(WTERMSIG(status)) + " " + message};
    if (WEXITSTATUS(status) != 0)
        return {false, message.empty() ? "exit code " + std::to_string(WEXITSTATUS(status)) : message};
    return {true, {}};
}

// Every file below a folder (hidden ones too), by path relative to it, with its bytes.
using FileRecord = std::map<QString, QByteArray>;

inline FileRecord recordFiles(const QString& folder) {
    FileRecord record;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        record[path.mid(folder.size() + 1)] =
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
    }
    return record;
}

// The files of `before` that are gone or changed in `after`, except those
// `mayChange` allows, as one line each; empty when nothing was lost.
inline std::string lostFiles(const FileRecord& before, const FileRecord& after,
                             const std::function<bool(const QString&)>& mayChange = {}) {
    std::string lost;
    for (const auto& [path, bytes] : before) {
        if (mayChange && mayChange(path))
            continue;
        const auto now = after.find(path);
        if (now == after.end())
            lost += "gone: " + path.toStdString() + "\n";
        else if (now->second != bytes)
            lost += "changed: " + path.toStdString() + "\n";
    }
    return lost;
}

} // namespace vorn::testing
