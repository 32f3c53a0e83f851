// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// A switch whose state always follows its binding: a click only reports itself, and the owner
// writes the setting, which then moves the switch. Drawn as a 56 x 16 track (the accent colour
// when on, the neutral control colour when off) with a 28-point knob, 62 x 28 in all; ringed
// while it has the keyboard focus, faded while disabled. Plain items rather than a Qt Quick Controls switch, so that showing the
// popover does not load the controls' libraries and style.
Item {
    id: root

    property bool checked: false
    readonly property bool pressed: tapArea.pressed

    signal clicked()

    implicitWidth: 62
    implicitHeight: 28
    activeFocusOnTab: true
    opacity: root.enabled ? 1 : 0.45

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
            color: root.checked ? Theme.accent : Theme.control
        }

        Rectangle {
            id: knob
            x: root.checked ? indicator.width - knob.width : 0
            width: 28
            height: 28
            radius: 14
            color: root.pressed ? Theme.knobPressed : Theme.knob
            border.width: 1
            border.color: root.checked ? Theme.accent : Theme.controlBorder

            Behavior on x {
                enabled: !root.pressed
                SmoothedAnimation { velocity: 200 }
            }
        }

        FocusIndicator {
            shown: root.activeFocus
            radius: height / 2
        }
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
