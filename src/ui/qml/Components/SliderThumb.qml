// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The sliders' thumb: a 16-point circle in the knob colour with a soft shadow of radius 2, no offset.
Item {
    id: root

    width: 16
    height: 16

    // The software renderer has no blur: two faint rings stand in for the shadow.
    Rectangle {
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle {
        anchors.centerIn: parent
        width: 18
        height: 18
        radius: 9
        color: Qt.rgba(0, 0, 0, 0.12)
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.knob
        border.width: Theme.dark ? 0 : 0.5
        border.color: Theme.controlBorder
    }
}
