// SPDX-License-Identifier: MIT
pragma Singleton
import QtQml 2.0

// Stand-in for the slide show over the paths in `slides`. The device starts at a random image;
// here it starts at `firstSlide`, so that a test knows what comes.
QtObject {
    property var slides: []
    property int firstSlide: 0
    property bool running: false
    property int current: -1

    function startSlideShow() {
        PlimStandIns.record("PlimSlideShow", "startSlideShow", arguments)
        if (slides.length === 0)
            return
        running = true
        current = firstSlide % slides.length - 1
    }
    function getNextSlide(): string {
        PlimStandIns.record("PlimSlideShow", "getNextSlide", arguments)
        if (slides.length === 0)
            return ""
        current = current + 1 >= slides.length ? 0 : current + 1
        return slides[current]
    }
    function getPrevSlide(): string {
        PlimStandIns.record("PlimSlideShow", "getPrevSlide", arguments)
        if (slides.length === 0)
            return ""
        current = current - 1 < 0 ? slides.length - 1 : current - 1
        return slides[current]
    }
    function endSlideShow() {
        PlimStandIns.record("PlimSlideShow", "endSlideShow", arguments)
        running = false
        current = -1
    }
}
