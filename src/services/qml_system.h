// SPDX-License-Identifier: MIT
#ifndef DORIX_QML_SYSTEM_H
#define DORIX_QML_SYSTEM_H

#include "device_access.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

// The text of the first address that is not "127.0.0.1", in list order and of any protocol
// (so "::1" counts), or "127.0.0.1" when there is none.
QString chooseIpAddr(const QList<QHostAddress> &addresses);

// The pages' way to the device: backlight, phone process, network address, log, display mode
// and shell. Without device access the calls that would change the device or the log do nothing;
// the readings still answer.
class QmlSystem : public QObject
{
    Q_OBJECT

public:
    explicit QmlSystem(DeviceAccess access = DeviceAccess::Real);

public slots:
    void sendPhoneMsg(QString msg);
    void setDisplay(QString mode);
    void loge(QString msg);
    void logi(QString msg);
    void logd(QString msg);
    void exec(QString msg);
    QString getIpAddr();
    QString getCallStatus();
    void setBrightness(int level);

private:
    const DeviceAccess access;
};

#endif
