#include "splash_screen.h"

// Placeholder until the splash lands.
SplashScreen::SplashScreen() : QThread(nullptr) {}
int SplashScreen::init() { return load(); }
int SplashScreen::load() { return 0; }
void SplashScreen::stop() {}
void SplashScreen::run() { exec(); }
