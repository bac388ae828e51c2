.pragma library
// SPDX-License-Identifier: MIT

// The visible item below `item` (or `item` itself) whose text is exactly `text`, depth first;
// null when there is none.
function findText(item, text) {
    if (!item || item.visible === false)
        return null
    if (item.text === text)
        return item
    for (var i = 0; i < item.children.length; ++i) {
        var found = findText(item.children[i], text)
        if (found)
            return found
    }
    return null
}
