// SPDX-License-Identifier: MIT
#include "qml_slide.h"

#include <cstdlib>
#include <ctime>
#include <syslog.h>

namespace
{

const char slidePath[] = "/apps/uiapp/user/slides";

} // namespace

QmlSlide::QmlSlide() : QObject(nullptr), slideDir(QString::fromLatin1(slidePath))
{
    // Regular files only: no links, no subdirectories and, without QDir::Hidden, no dotfiles.
    // NoSort defers to the directory object's own order, QDir::Name | QDir::IgnoreCase on Qt 5
    // and Qt 6 alike.
    slideNames = slideDir.entryList(QStringList(QStringLiteral("*")),
                                    QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

void QmlSlide::startSlideShow()
{
    if (slideNames.isEmpty()) {
        syslog(LOG_DEBUG, "[qml_slide] No Slideshow images found");
        return;
    }
    // One before a random image, so that the next getNextSlide() hands that image out.
    current = std::rand() % slideCount() - 1;
}

QString QmlSlide::getNextSlide()
{
    if (slideNames.isEmpty())
        return QString();
    ++current;
    if (current >= slideCount())
        current = 0;
    return slideAt(current);
}

QString QmlSlide::getPrevSlide()
{
    if (slideNames.isEmpty())
        return QString();
    --current;
    if (current < 0)
        current = slideCount() - 1;
    return slideAt(current);
}

void QmlSlide::endSlideShow()
{
    current = -1;
}

int QmlSlide::slideCount() const
{
    return static_cast<int>(slideNames.size());
}

QString QmlSlide::slideAt(int position) const
{
    return slideDir.absolutePath() + QLatin1Char('/') + slideNames.at(position);
}
