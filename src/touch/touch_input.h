// SPDX-License-Identifier: MIT
#ifndef DORIX_TOUCH_INPUT_H
#define DORIX_TOUCH_INPUT_H

#include "pointer_tracker.h"
#include "touch_config.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QSocketNotifier;
class QWindow;
struct tsdev;

// The touch controller of the terminal, read through tslib as configured by ts.conf and
// pointercal, and handed to the page's window as mouse presses, moves and releases.
//
// The process reads tslib itself instead of leaving it to a Qt input plugin: Qt 6's tslib plugin
// ignores the device it is given and sends events Qt Quick drops, and Qt 5 on Debian has none.
// Reading happens on the GUI thread's event loop, non-blocking, and the events are sent straight
// to the window through public Qt API, so there is one path, the same on every Qt the process
// builds with.
class TouchInput : public QObject
{
    Q_OBJECT

public:
    explicit TouchInput(QWindow *target, QObject *parent = nullptr);
    ~TouchInput() override;

    // Opens the controller with its configuration and starts reading it. On any failure one
    // line goes to syslog and touch stays off; false is returned.
    bool open();
    bool active() const { return ts != nullptr; }

private:
    struct TsClose {
        void operator()(tsdev *device) const;
    };

    void readSamples();
    QString readFailure(int error) const;
    void deliver(const touch::PointerStep &step);
    // Ends reading for good, with one line that says why; a finger still down is lifted.
    void drop(const QString &why);

    QPointer<QWindow> window;
    touch::Paths paths;
    std::unique_ptr<tsdev, TsClose> ts;
    QSocketNotifier *notifier = nullptr;
    touch::PointerTracker tracker;
};

#endif
