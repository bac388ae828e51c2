// SPDX-License-Identifier: MIT
function double(n) {
    return n * 2
}
