// SPDX-License-Identifier: MIT
function twiceOf(n) {
    return n * 2
}
