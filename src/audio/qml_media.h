#ifndef DORIX_QML_MEDIA_H
#define DORIX_QML_MEDIA_H

#include <QObject>
#include <QString>

#include <cstdio>

// The pages' sound service: a click sound played by the tone thread, and the speaker volume.
class QmlMedia : public QObject
{
    Q_OBJECT

public:
    QmlMedia();
    ~QmlMedia() override;

    int wave_parse_header(FILE *file, int *length);
    int parse_format(FILE *file, unsigned long length);

public slots:
    void setClickSound(QString filename);
    void playClickSound();
    void setSpeakerVolume(QString level);
};

extern QmlMedia *media;

#endif
