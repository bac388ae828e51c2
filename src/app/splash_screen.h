// SPDX-License-Identifier: MIT
#ifndef DORIX_SPLASH_SCREEN_H
#define DORIX_SPLASH_SCREEN_H

#include <QThread>

// Cycles the raw splash frames on the video layer "/dev/fb3" while the interface starts, then
// switches the display to the interface (unless the display layers have been switched since the
// thread started) and parks in its event loop until asked to quit.
// It uses no GUI class: it starts before the application object exists. One splash per process:
// its state lives at file scope.
class SplashScreen : public QThread
{
    Q_OBJECT

public:
    SplashScreen();
    // Ends the thread if its owner has not: stops the animation, quits the event loop (a quit
    // that comes before the loop is entered is kept by QThread) and waits.
    ~SplashScreen() override;

    // Shows the current frame (frame 1 at start-up) on the calling thread.
    int init();
    // Copies the current frame file byte for byte to the device: 0, or -1 when the file or
    // the device cannot be opened or no buffer is to be had.
    int load();
    // Ends the animation; the thread notices at its next check and does not wait for it here.
    void stop();

protected:
    void run() override;
};

#endif
