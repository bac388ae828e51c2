#ifndef DORIX_QML_SYSTEM_H
#define DORIX_QML_SYSTEM_H

#include <QObject>
#include <QString>

// The pages' way to the device: backlight, phone process, network address, log, display mode
// and shell. Slot order fixes the meta-object indices that pages rely on.
class QmlSystem : public QObject
{
    Q_OBJECT

public:
    QmlSystem();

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
};

#endif
