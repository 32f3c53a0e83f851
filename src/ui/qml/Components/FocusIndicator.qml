// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The keyboard-focus ring: a rounded outline in the theme's focus colour around its parent,
// `Theme.focusRingPadding` outside it, shown while the parent has the active focus. Declare it
// as the last child of the focusable item so it is drawn on top:
//     FocusIndicator {}                       // around the parent
//     FocusIndicator { radius: height / 2 }   // around a round control
Rectangle {
    id: root

    // Whether the ring is shown; the parent's active focus unless bound otherwise.
    property bool shown: root.parent ? root.parent.activeFocus : false

    x: -Theme.focusRingPadding
    y: -Theme.focusRingPadding
    width: (root.parent ? root.parent.width : 0) + 2 * Theme.focusRingPadding
    height: (root.parent ? root.parent.height : 0) + 2 * Theme.focusRingPadding
    radius: Theme.radius
    color: "transparent"
    border.width: Theme.focusRingWidth
    border.color: Theme.focusRing
    objectName: "focusIndicator"
    visible: root.shown
    Accessible.ignored: true
}
