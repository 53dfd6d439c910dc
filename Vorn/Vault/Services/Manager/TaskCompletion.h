#pragma once

// The end of one started task that any number of coroutines may await
// (a QCoro task has one awaiter at most). `finish` marks it done and resumes
// every waiter; waiting on a finished completion returns at once.
// GUI thread only.

#include <QObject>
#include <qcoro/qcorotask.h>

namespace vorn {

class TaskCompletion : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return done_; }
    void finish();
    QCoro::Task<> wait();

signals:
    void finished();

private:
    bool done_ = false;
};

} // namespace vorn
