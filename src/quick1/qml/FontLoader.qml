// SPDX-License-Identifier: MIT
// QtQuick 1's FontLoader: `name` can also be set, naming a font of the system instead of loading
// one; Qt 5 and 6 made it read-only.
import QtQuick 2.0

QtObject {
    id: root

    enum Status { Null, Ready, Loading, Error }

    property url source
    property string name
    readonly property int status: String(source) !== "" ? loader.status
                                               : (name !== "" ? FontLoader.Ready : FontLoader.Null)

    property FontLoader loader: FontLoader {
        source: root.source
        onNameChanged: if (String(root.source) !== "") root.name = name
    }
}
