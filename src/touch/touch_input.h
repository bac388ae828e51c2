// SPDX-License-Identifier: MIT
#ifndef DORIX_TOUCH_INPUT_H
#define DORIX_TOUCH_INPUT_H

#include "pointer_tracker.h"
#include "touch_config.h"
#include "unique_fd.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

#include <sys/types.h>

class QSocketNotifier;
class QWindow;

// The touch controller of the terminal, read through tslib as configured by ts.conf and
// pointercal, and handed to the page's window as mouse presses, moves and releases.
//
// The process reads tslib itself instead of leaving it to a Qt input plugin: Qt 6's tslib plugin
// ignores the device it is given and sends events Qt Quick drops, and Qt 5 on Debian has none.
// tslib's modules run in a reader process of their own (touch_reader.h): noise on the line that
// overruns a module's buffer, or a module that aborts or hangs, ends that process only. It is
// started again with a growing pause, and its samples reach the window through
// QGuiApplication, as those of Qt's own input plugins do, so double-clicks and the application's
// button state work as they do with a mouse.
class TouchInput : public QObject
{
    Q_OBJECT

public:
    explicit TouchInput(QWindow *target, QObject *parent = nullptr);
    ~TouchInput() override;

    // Checks the configuration and starts the reader. On a bad set-up one line goes to syslog
    // and touch stays off; false is returned.
    bool open();
    // True while the line is read or a new reader is about to be started.
    bool active() const { return !off; }
    // The reader's pid, or -1 while there is none.
    pid_t readerPid() const { return reader; }

private:
    void start();
    void readRecords();
    void handle(const char *message, int size);
    // The reader died without a word: one line, the finger lifted, a new reader later.
    void readerDied();
    // Ends the reader with one line (`what`, then when the next one starts), lifts a finger
    // that was down and starts a new reader after the pause.
    void restartLater(const QString &what);
    // Ends reading for good, with one line that says why; a finger still down is lifted.
    void drop(const QString &why);
    // Ends the reader, if any, and reaps it; its wait status.
    int endReader();
    void deliver(const touch::PointerStep &step);

    QPointer<QWindow> window;
    touch::Paths paths;
    QByteArray program;
    // The reader program, or empty: the interface's binary reads (readerProgram()).
    QByteArray readerPath;
    UniqueFd channel;
    pid_t reader = -1;
    QSocketNotifier *notifier = nullptr;
    // Times of the readers' deaths in the last while, by `clock`.
    QElapsedTimer clock;
    std::deque<qint64> deaths;
    int pauseMs = 0;
    // Starts the next reader once the pause is over.
    QTimer restartTimer;
    bool answered = false;
    // A reader has died and another has been started since open().
    bool restarted = false;
    // The line has given a sample since open().
    bool sampled = false;
    // The running reader has given a sample.
    bool readerSampled = false;
    bool off = true;
    touch::PointerTracker tracker;
};

#endif
