// SPDX-License-Identifier: GPL-3.0-or-later
.pragma library

// The value a slider's key moves to: the arrow keys step by a hundredth of the range, Page Up
// and Page Down by a tenth, Home and End go to the ends; pinned to [from, to]. NaN for a key
// that moves nothing.
function stepped(key, value, from, to) {
    const span = to - from
    let next = NaN
    switch (key) {
    case Qt.Key_Right:
    case Qt.Key_Up:
        next = value + span / 100
        break
    case Qt.Key_Left:
    case Qt.Key_Down:
        next = value - span / 100
        break
    case Qt.Key_PageUp:
        next = value + span / 10
        break
    case Qt.Key_PageDown:
        next = value - span / 10
        break
    case Qt.Key_Home:
        next = from
        break
    case Qt.Key_End:
        next = to
        break
    default:
        return NaN
    }
    return Math.max(from, Math.min(to, next))
}
