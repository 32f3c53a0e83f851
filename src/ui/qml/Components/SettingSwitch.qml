// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// A switch whose state always follows its binding: a click only reports itself, and the owner
// writes the setting, which then moves the switch. (A checkable switch would set its own
// state on click and lose the binding, so changes made elsewhere would stop showing.)
Switch {
    id: root

    checkable: false
    text: ""
    padding: 0
    Accessible.checkable: true
    Accessible.checked: root.checked
}
