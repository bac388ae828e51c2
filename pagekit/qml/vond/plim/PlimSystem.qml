// SPDX-License-Identifier: MIT
pragma Singleton
import QtQml 2.0

// Stand-in for the device service: calls are recorded in PlimStandIns, the answers come from
// the properties below, and what the device would show is kept in them.
QtObject {
    // Whether the phone process runs: without it sendPhoneMsg sends the page "call error".
    property bool phonePresent: true
    property string ipAddr: "192.168.1.20"
    property string callStatus: ""
    // The last level the backlight took (-1: never set) and the last display mode taken.
    property int brightness: -1
    property string display: ""

    function sendPhoneMsg(msg: string) {
        PlimStandIns.record("PlimSystem", "sendPhoneMsg", arguments)
        if (phonePresent)
            PlimStandIns.phoneReceives("" + msg)
        else
            PlimStandIns.signalPage("call error")
    }
    function setDisplay(mode: string) {
        PlimStandIns.record("PlimSystem", "setDisplay", arguments)
        if (mode === "video" || mode === "ui")
            display = mode
    }
    function loge(msg: string) {
        PlimStandIns.record("PlimSystem", "loge", arguments)
    }
    function logi(msg: string) {
        PlimStandIns.record("PlimSystem", "logi", arguments)
    }
    function logd(msg: string) {
        PlimStandIns.record("PlimSystem", "logd", arguments)
    }
    function exec(msg: string) {
        PlimStandIns.record("PlimSystem", "exec", arguments)
    }
    function getIpAddr(): string {
        PlimStandIns.record("PlimSystem", "getIpAddr", arguments)
        return ipAddr
    }
    function getCallStatus(): string {
        PlimStandIns.record("PlimSystem", "getCallStatus", arguments)
        return callStatus
    }
    function setBrightness(level: int) {
        PlimStandIns.record("PlimSystem", "setBrightness", arguments)
        if (level >= 0 && level <= 10)
            brightness = level
    }
}
