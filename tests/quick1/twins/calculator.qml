// SPDX-License-Identifier: MIT
// A four-function calculator: a keypad of Button components, its arithmetic in a script file.
import QtQuick 2.0
import "content"
import "content/calculator.js" as CalcEngine

Rectangle {
    id: window
    width: 640; height: 480
    color: "#282828"

    property string displayText: "0"
    property string lastOp: ""

    function handleSignal(data) {
        if (data.indexOf("press ") === 0)
            doOp(data.substring(6))
        else
            console.log("calculator ignores " + data)
    }

    function doOp(op) {
        displayText = CalcEngine.press(op, displayText)
        lastOp = op
        console.log("calculator " + op + " -> " + displayText)
    }

    Column {
        x: 20; y: 16
        spacing: 10

        Rectangle {
            id: display
            width: 600; height: 64
            radius: 6
            color: "#f0f0e0"
            Text {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                text: window.displayText
                font.pixelSize: 36
                color: "#202020"
            }
            Text {
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                text: window.lastOp
                font.pixelSize: 20
                color: "#808080"
            }
        }

        Grid {
            id: keypad
            columns: 4
            spacing: 8
            Button { operation: "7" }
            Button { operation: "8" }
            Button { operation: "9" }
            Button { operation: "/"; color: "#6a5acd" }
            Button { operation: "4" }
            Button { operation: "5" }
            Button { operation: "6" }
            Button { operation: "*"; color: "#6a5acd" }
            Button { operation: "1" }
            Button { operation: "2" }
            Button { operation: "3" }
            Button { operation: "-"; color: "#6a5acd" }
            Button { operation: "0" }
            Button { operation: "." }
            Button { operation: "C"; color: "#b22222" }
            Button { operation: "+"; color: "#6a5acd" }
        }
        Button { operation: "="; width: 600; color: "#2e8b57" }
    }
}
