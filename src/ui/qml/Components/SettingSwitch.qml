// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick

// A switch whose state always follows its binding: a click only reports itself, and the owner
// writes the setting, which then moves the switch. Drawn as a 56 x 16 track with a 28-point
// knob, 62 x 28 in all. Plain items rather than a Qt Quick Controls switch, so that showing the
// popover does not load the controls' libraries and style.
Item {
    id: root

    property bool checked: false
    readonly property bool pressed: tapArea.pressed

    signal clicked()

    implicitWidth: 62
    implicitHeight: 28
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: root.checked
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
    Accessible.onToggleAction: root.clicked()

    Keys.onSpacePressed: (event) => {
        event.accepted = true
        if (!event.isAutoRepeat)
            root.clicked()
    }

    Item {
        id: indicator
        x: (root.width - indicator.width) / 2
        y: (root.height - indicator.height) / 2
        width: 56
        height: 28

        Rectangle {
            y: 6
            width: indicator.width
            height: 16
            radius: 8
            color: root.checked ? "#353637" : "#e4e4e4"
        }

        Rectangle {
            id: knob
            x: root.checked ? indicator.width - knob.width : 0
            width: 28
            height: 28
            radius: 14
            color: root.pressed ? "#f6f6f6" : "#ffffff"
            border.width: root.activeFocus ? 2 : 1
            border.color: root.activeFocus ? "#0066ff" : root.enabled ? "#bdbdbd" : "#e4e4e4"

            Behavior on x {
                enabled: !root.pressed
                SmoothedAnimation { velocity: 200 }
            }
        }
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
