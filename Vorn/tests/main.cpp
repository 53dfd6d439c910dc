#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QThreadPool>
#include <QWidget>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Qt's drag manager remembers the last widget that accepted a drag event and
// sends later drag moves and drops to it. Tests send such events straight to
// widgets that are gone when the test ends, and no real drag ever ends to
// forget them, so after each test the manager is pointed at a widget that
// lives as long as the run.
class DragTargetReset : public ::testing::EmptyTestEventListener {
public:
    DragTargetReset() { sink_.setAcceptDrops(true); }

    void OnTestEnd(const ::testing::TestInfo&) override {
        QMimeData mime;
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&sink_, &enter);
    }

private:
    class Sink : public QWidget {
    protected:
        void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    };
    Sink sink_;
};

} // namespace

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
    auto* dragTargetReset = new DragTargetReset;
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(dragTargetReset);
    const int result = RUN_ALL_TESTS();
    // Its widget goes while the application still exists.
    delete listeners.Release(dragTargetReset);
    // Let the pool's worker threads finish and exit now: the leak check at
    // exit stops every thread, and one that is exiting meanwhile can crash
    // its tracer.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
