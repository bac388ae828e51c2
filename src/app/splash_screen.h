#ifndef DORIX_SPLASH_SCREEN_H
#define DORIX_SPLASH_SCREEN_H

#include <QThread>

// Cycles the raw splash frames on the video layer "/dev/fb3" while the interface starts.
// It uses no GUI class: it starts before the application object exists.
class SplashScreen : public QThread
{
    Q_OBJECT

public:
    SplashScreen();

    int init();
    int load();
    void stop();

protected:
    void run() override;
};

#endif
