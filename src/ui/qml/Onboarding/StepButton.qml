// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The onboarding's push buttons in three looks: "prominent" (filled with the accent colour, for
// the step's main action), "bordered" (the neutral control face with an outline) and "plain"
// (a label only). At least 28 points high, ringed while it has the keyboard focus; Space and
// Return press it.
Item {
    id: root

    property string text: ""
    property string kind: "bordered"
    readonly property bool pressed: tapArea.pressed
    readonly property color labelColor: root.kind === "prominent" ? Theme.accentText : Theme.text

    signal clicked()

    implicitWidth: Math.max(root.kind === "plain" ? 0 : 80, label.implicitWidth + (root.kind === "plain" ? 12 : 28))
    implicitHeight: Math.max(28, label.implicitHeight + 10)
    width: root.implicitWidth
    height: root.implicitHeight
    activeFocusOnTab: true
    opacity: root.enabled ? 1 : 0.45

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()

    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            root.clicked()
    }

    Rectangle {
        anchors.fill: parent
        visible: root.kind !== "plain"
        radius: Theme.radius + 1
        color: root.kind === "prominent"
               ? (root.pressed ? Theme.mix(Theme.accent, Theme.text, 0.15) : Theme.accent)
               : (root.pressed ? Theme.controlSelected : Theme.control)
        border.width: root.kind === "bordered" ? 1 : 0
        border.color: Theme.controlBorder
    }

    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        text: root.text
        font.pixelSize: Theme.bodySize
        font.weight: root.kind === "prominent" ? Font.DemiBold : Font.Normal
        color: root.pressed && root.kind === "plain" ? Theme.secondaryText : root.labelColor
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        onClicked: root.clicked()
    }

    FocusIndicator {
        radius: Theme.radius + 3
    }
}
