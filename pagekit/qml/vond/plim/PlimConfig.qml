// SPDX-License-Identifier: MIT
pragma Singleton
import QtQml 2.0

// Stand-in for the configuration service: values come from `values` instead of ui.conf.
QtObject {
    property var values: ({})

    function getStr(param: string): string {
        PlimStandIns.record("PlimConfig", "getStr", arguments)
        var value = values[param]
        return value === undefined ? "" : "" + value
    }
}
