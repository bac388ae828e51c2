#ifndef DORIX_BRIDGE_H
#define DORIX_BRIDGE_H

#include <QThread>
#include <QVariant>

// Inbound half of the control channel: polls "/DorixCmdQ" and the presence sensor on its own
// thread and hands texts to the root page through QmlSignal.
class Bridge : public QThread
{
    Q_OBJECT

public:
    Bridge();

    int init();
    void setVideoMode(int mode);
    void setHangupMode(int mode);
    void stop();
    void release();

signals:
    void QmlSignal(QVariant data);

protected:
    void run() override;

private:
    void processCmd();
    void processIO();

    int videoMode = 0;
    int hangupMode = 0;
    int presenceEnabled = 1;
};

#endif
