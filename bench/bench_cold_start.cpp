// Cold start of the real executable: from starting the process until it
// logs the first frame of the restored canvas. A first run opens a Vault
// folder of three notes (it picks and remembers the folder and makes its
// canvas); every measured run then starts without arguments, restores that
// Vault and its canvas, and is ended with SIGTERM (which saves and quits).
// Run under `xvfb-run -a`; wall time.

#include "support/qt_benchmark_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <csignal>
#include <optional>

namespace {

constexpr const char* kFirstFrameLine = "First frame of the restored canvas after";

struct ColdStartHome {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString vault;

    ColdStartHome() {
        const QString home = dir.filePath("home");
        const QString runtime = dir.filePath("runtime");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_CACHE_HOME", home + "/.cache");
        environment.insert("XDG_STATE_HOME", home + "/.local/state");
        environment.insert("XDG_RUNTIME_DIR", runtime);
        vault = dir.filePath("Vault");
        QDir().mkpath(vault + "/Projects");
        const std::pair<const char*, const char*> notes[] = {
            {"Welcome.md", "# Welcome\n\nA note to start with.\n"},
            {"Ideas.md", "# Ideas\n\n- one\n- two\n"},
            {"Projects/Plan.md", "# Plan\n\n1. First\n2. Second\n"},
        };
        for (const auto& [name, text] : notes) {
            QFile file(vault + "/" + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        }
    }
};

// Starts Vorn and answers the milliseconds until its first canvas frame;
// none when it did not come within the time limit.
std::optional<double> coldStartOnce(const ColdStartHome& home, const QStringList& arguments) {
    QProcess vorn;
    vorn.setProcessEnvironment(home.environment);
    vorn.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    vorn.start(QStringLiteral(VORN_EXECUTABLE), arguments);
    if (!vorn.waitForStarted(10'000))
        return std::nullopt;
    std::optional<double> ms;
    QByteArray output;
    while (!ms && timer.elapsed() < 60'000 && vorn.state() == QProcess::Running) {
        vorn.waitForReadyRead(50);
        output += vorn.readAll();
        if (output.contains(kFirstFrameLine))
            ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    if (vorn.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(vorn.processId()), SIGTERM);
        if (!vorn.waitForFinished(15'000)) {
            vorn.kill();
            vorn.waitForFinished(5'000);
        }
    }
    return ms;
}

void BM_ColdStartToTheRestoredCanvas(benchmark::State& run) {
    static ColdStartHome home;
    static const bool prepared = coldStartOnce(home, {home.vault}).has_value();
    if (!prepared) {
        run.SkipWithError("the first start with the Vault folder drew no canvas");
        return;
    }
    for (auto _ : run) {
        const std::optional<double> ms = coldStartOnce(home, {});
        if (!ms) {
            run.SkipWithError("a start drew no restored canvas");
            break;
        }
        run.SetIterationTime(*ms / 1000);
    }
}
BENCHMARK(BM_ColdStartToTheRestoredCanvas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QCoreApplication>(argc, argv);
}
