// SPDX-License-Identifier: MIT
#ifndef DORIX_BRIDGE_H
#define DORIX_BRIDGE_H

#include "command.h"

class QmlConfig;

#include <QThread>
#include <QVariant>

#include <functional>

// Inbound half of the control channel: polls "/DorixCmdQ" and the presence sensor on its own
// thread and hands texts to the root page through QmlSignal. The queue and sensor descriptors
// are module state, so there is one bridge per process.
class Bridge : public QThread
{
    Q_OBJECT

public:
    using LayerSwitcher = std::function<void(LayerSwitch)>;

    // `config` is re-read on "config reload" and before "page refresh" reaches the page, on the
    // bridge thread; it must outlive the thread (none: nothing is re-read). The layers are
    // switched through `switcher`, on the bridge thread; by default the display's own functions.
    explicit Bridge(QmlConfig *config, LayerSwitcher switcher = switchDisplayLayers);
    static void switchDisplayLayers(LayerSwitch layers);

    // On the GUI thread, before start(). 0 once the command queue is open (with or without the
    // presence sensor); -1 when the queue cannot be had, with nothing left open.
    int init();
    void setVideoMode(int mode);
    void setHangupMode(int mode);
    // Ends the loop and wakes a thread waiting in poll; quit() and wait() follow.
    void stop();
    // Only once the thread has ended.
    void release();

signals:
    void QmlSignal(QVariant data);

protected:
    void run() override;

private:
    void processCmd();
    void processIO();
    void apply(const CommandAction &action);

    QmlConfig *const config;
    LayerSwitcher switchLayers;
    int videoMode = 0;
    int hangupMode = 0;
};

#endif
