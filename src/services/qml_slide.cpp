#include "qml_slide.h"

// Placeholder until the slide show lands.
QmlSlide::QmlSlide() : QObject(nullptr) {}
void QmlSlide::startSlideShow() {}
QString QmlSlide::getNextSlide() { return QString(); }
QString QmlSlide::getPrevSlide() { return QString(); }
void QmlSlide::endSlideShow() {}
