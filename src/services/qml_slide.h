// SPDX-License-Identifier: MIT
#ifndef DORIX_QML_SLIDE_H
#define DORIX_QML_SLIDE_H

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

// An endless, wrapping walk through the images of "/apps/uiapp/user/slides", listed once.
class QmlSlide : public QObject
{
    Q_OBJECT

public:
    QmlSlide();

public slots:
    void startSlideShow();
    QString getNextSlide();
    QString getPrevSlide();
    void endSlideShow();

private:
    int slideCount() const;
    QString slideAt(int position) const;

    QDir slideDir;
    QStringList slideNames;
    int current = -1;
};

#endif
