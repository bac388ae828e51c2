#include "qml_media.h"

// Placeholder until the click sound lands.
QmlMedia *media = nullptr;
QmlMedia::QmlMedia() : QObject(nullptr) {}
QmlMedia::~QmlMedia() = default;
int QmlMedia::wave_parse_header(FILE *, int *) { return -1; }
int QmlMedia::parse_format(FILE *, unsigned long) { return -1; }
void QmlMedia::setClickSound(QString) {}
void QmlMedia::playClickSound() {}
void QmlMedia::setSpeakerVolume(QString) {}
