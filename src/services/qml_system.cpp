#include "qml_system.h"

// Placeholder until the system services land.
QmlSystem::QmlSystem() : QObject(nullptr) {}
void QmlSystem::sendPhoneMsg(QString) {}
void QmlSystem::setDisplay(QString) {}
void QmlSystem::loge(QString) {}
void QmlSystem::logi(QString) {}
void QmlSystem::logd(QString) {}
void QmlSystem::exec(QString) {}
QString QmlSystem::getIpAddr() { return QString(); }
QString QmlSystem::getCallStatus() { return QString(); }
void QmlSystem::setBrightness(int) {}
