#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <dlfcn.h>

// Application tests create widgets and run the event loop; run headless.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Mesa unloads its software GL driver when the last context goes; the
    // driver's own allocations then show as leaks from an unknown module
    // that no suppression can name. Keeping it loaded lets the suppression
    // list name it.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Let the pool's worker threads finish and exit now: the leak check at
    // exit stops every thread, and one that is exiting meanwhile can crash
    // its tracer.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
