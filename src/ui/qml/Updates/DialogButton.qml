// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// A push button of the update window: at least 80 × 28 points in the control colour, darker
// while pressed, with an accent-coloured rim when it is the window's default action, ringed
// while it has the keyboard focus. Space and Return press it.
Rectangle {
    id: root

    property string text: ""
    property bool isDefault: false
    readonly property bool pressed: tapArea.pressed

    signal clicked()

    implicitWidth: Math.max(80, label.implicitWidth + 24)
    implicitHeight: Math.max(28, label.implicitHeight + 10)
    radius: Theme.radius
    color: root.pressed ? Theme.controlSelected : Theme.control
    border.color: root.isDefault ? Theme.accent : Theme.controlBorder
    border.width: root.isDefault ? 2 : 1
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: (event) => {
        event.accepted = true
        if (!event.isAutoRepeat)
            root.clicked()
    }
    Keys.onReturnPressed: root.clicked()

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        font.pixelSize: Theme.bodySize
        color: Theme.text
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        onClicked: root.clicked()
    }

    FocusIndicator {}
}
