// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

// Demo interface of the door phone: call state, presence, address book, slide show, brightness
// and speaker volume, using every service that dorix publishes.
Rectangle {
    id: root
    width: 640; height: 480
    color: "#12171d"

    property string callState: "Idle"
    property string videoState: "off"
    property bool presence: false
    property string lastSignal: "-"
    property int brightness: 7
    property int volume: 5

    function config(key, fallback) {
        var value = PlimConfig.getStr(key)
        return value === "" ? fallback : value
    }
    function log(text) {
        console.log(text)
        PlimSystem.logi(text)
    }

    // Every text from the phone process and the presence sensor arrives here.
    function handleSignal(data) {
        var text = "" + data
        lastSignal = text
        log("signal: " + text)
        if (text === "call start") {
            callState = "Incoming call"
        } else if (text === "call connect") {
            callState = "Connected"
        } else if (text === "call stop") {
            callState = "Call ended"
            endTimer.restart()
        } else if (text === "video start") {
            videoState = "on"
        } else if (text === "video stop") {
            videoState = "off"
        } else if (text === "pres start") {
            presence = true
            if (slides.visible)
                slides.close()
        } else if (text === "pres stop") {
            presence = false
        } else if (text === "call error") {
            callState = "Phone not available"
            endTimer.restart()
        } else if (text === "slides") {        // "qml slides" on the command queue
            slides.open()
        } else if (text === "slides next") {
            slides.show(PlimSlideShow.getNextSlide())
        } else if (text === "slides end") {
            slides.close()
        } else if (text.indexOf("page refresh") === 0) {
            title.text = config("ui.title", "Door phone")
        }
        callStatus.text = PlimSystem.getCallStatus().replace(/\s+$/, "")
    }

    function setBrightness(level) {
        brightness = Math.max(0, Math.min(10, level))
        PlimSystem.setBrightness(brightness)
    }
    function setVolume(level) {
        volume = Math.max(0, Math.min(10, level))
        PlimMedia.setSpeakerVolume("" + volume)
    }
    function dial(name, phone) {
        log("dial " + name + " " + phone)
        callState = "Calling " + name
        PlimSystem.sendPhoneMsg("dial " + phone)
    }

    Component.onCompleted: {
        PlimMedia.setClickSound("/apps/uiapp/sounds/click.wav")
        setBrightness(parseInt(config("ui.brightness", "7")))
        setVolume(parseInt(config("ui.speaker.volume", "5")))
        ipAddr.text = PlimSystem.getIpAddr()
        log("page loaded: main")
    }

    Timer {
        id: endTimer
        interval: 3000
        onTriggered: root.callState = "Idle"
    }

    // ---- header ----
    Rectangle {
        id: header
        width: parent.width; height: 48
        color: "#1d242c"
        Text {
            id: title
            x: 14; anchors.verticalCenter: parent.verticalCenter
            text: root.config("ui.title", "Door phone")
            color: "white"; font.pixelSize: 22; font.bold: true
        }
        Text {
            id: ipAddr
            anchors.centerIn: parent
            color: "#8a96a3"; font.pixelSize: 14
        }
        Text {
            id: clock
            anchors.right: parent.right; anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            color: "white"; font.pixelSize: 20
            function update() { text = Qt.formatTime(new Date(), "hh:mm") }
            Component.onCompleted: update()
        }
        Timer { interval: 10000; running: true; repeat: true; onTriggered: clock.update() }
    }

    // ---- call and presence state ----
    Rectangle {
        id: status
        y: 56; x: 8; width: parent.width - 16; height: 64; radius: 6
        color: root.callState === "Idle" ? "#1d242c"
             : (root.callState === "Connected" ? "#1f5130" : "#5a3b14")
        Text {
            x: 14; anchors.verticalCenter: parent.verticalCenter
            text: root.callState
            color: "white"; font.pixelSize: 26
        }
        Row {
            anchors.right: parent.right; anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Rectangle {
                width: 96; height: 32; radius: 16
                color: root.videoState === "on" ? "#2f6db0" : "#2b3440"
                Text { anchors.centerIn: parent; text: "video " + root.videoState
                       color: "white"; font.pixelSize: 14 }
            }
            Rectangle {
                width: 120; height: 32; radius: 16
                color: root.presence ? "#b07a2f" : "#2b3440"
                Text { anchors.centerIn: parent
                       text: root.presence ? "visitor here" : "nobody"
                       color: "white"; font.pixelSize: 14 }
            }
        }
    }

    // ---- address book (in a file of its own, so that a missing model type only costs it) ----
    Loader {
        id: bookLoader
        x: 8; y: 128; width: 352; height: 296
        source: "AddressBook.qml"
        onStatusChanged: if (status === Loader.Error) root.log("address book unavailable")
        // The tools know a loaded item only as an object, not its signal.
        onLoaded: item.dial.connect(root.dial) // qmllint disable type
    }

    // ---- controls ----
    Grid {
        x: 368; y: 128
        columns: 2; spacing: 8
        DemoButton { text: "Video"; active: root.videoState === "on"
                     onClicked: PlimSystem.setDisplay("video") }
        DemoButton { text: "Interface"
                     onClicked: PlimSystem.setDisplay("ui") }
        DemoButton { text: "Light -"; onClicked: root.setBrightness(root.brightness - 1) }
        DemoButton { text: "Light +"; onClicked: root.setBrightness(root.brightness + 1) }
        DemoButton { text: "Volume -"; onClicked: root.setVolume(root.volume - 1) }
        DemoButton { text: "Volume +"; onClicked: root.setVolume(root.volume + 1) }
        DemoButton { text: "Slides"; onClicked: slides.open() }
        DemoButton { text: "Call desk"; onClicked: root.dial("Reception", "100") }
    }
    Text {
        x: 368; y: 392
        text: "light " + root.brightness + "   volume " + root.volume
        color: "#8a96a3"; font.pixelSize: 14
    }

    // ---- footer ----
    Rectangle {
        y: 432; width: parent.width; height: 48
        color: "#1d242c"
        Text {
            x: 14; anchors.verticalCenter: parent.verticalCenter
            text: "last signal: " + root.lastSignal
            color: "#8a96a3"; font.pixelSize: 14
        }
        Text {
            id: callStatus
            anchors.right: parent.right; anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            color: "#8a96a3"; font.pixelSize: 14
        }
    }

    // ---- slide show ----
    Rectangle {
        id: slides
        anchors.fill: parent
        color: "black"
        visible: false

        function show(path) {
            picture.source = path === "" ? "" : "file://" + path
            caption.text = path === "" ? "no slides" : path
        }
        function open() {
            PlimSlideShow.startSlideShow()
            show(PlimSlideShow.getNextSlide())
            visible = true
            advance.start()
            root.log("slides open")
        }
        function close() {
            advance.stop()
            visible = false
            root.log("slides closed")
            PlimSlideShow.endSlideShow()
        }

        Image {
            id: picture
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Text {
            id: caption
            x: 12; y: 12
            color: "white"; font.pixelSize: 14
        }
        Timer {
            id: advance
            interval: 4000; repeat: true
            onTriggered: slides.show(PlimSlideShow.getNextSlide())
        }
        Row {
            anchors.bottom: parent.bottom; anchors.bottomMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            DemoButton { text: "<"; width: 80; onClicked: slides.show(PlimSlideShow.getPrevSlide()) }
            DemoButton { text: "Close"; onClicked: slides.close() }
            DemoButton { text: ">"; width: 80; onClicked: slides.show(PlimSlideShow.getNextSlide()) }
        }
    }
}
