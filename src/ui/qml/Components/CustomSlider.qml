// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo
import "SliderKeys.js" as SliderKeys

// A slider 16 points high over the full width: a neutral track, the filled part in the accent
// colour, and a thumb that stays inside the control, ringed while it has the keyboard focus
// (the arrow keys step by 1%, Page Up/Down by 10%, Home/End go to the ends). A drag that has moved 10 points
// reports values mapped over the full width, pinned to the range; a click without a drag
// changes nothing. The value follows its binding: `moved` hands each new value to the owner,
// which writes it to the setting the value is bound to.
Item {
    id: root

    property real value: 0
    property real from: 0
    property real to: 1
    property color accentColor: Theme.accent
    readonly property real fraction: root.to > root.from
                                     ? Math.max(0, Math.min(1, (root.value - root.from) / (root.to - root.from)))
                                     : 0
    readonly property bool dragging: dragArea.dragging

    signal moved(real value)

    implicitHeight: 16
    opacity: root.enabled ? 1 : 0.45
    height: 16
    activeFocusOnTab: true

    Accessible.role: Accessible.Slider
    Accessible.focusable: true
    Accessible.onIncreaseAction: root.moved(Math.min(root.value + (root.to - root.from) / 10, root.to))
    Accessible.onDecreaseAction: root.moved(Math.max(root.value - (root.to - root.from) / 10, root.from))

    Keys.onPressed: (event) => {
        const next = SliderKeys.stepped(event.key, root.value, root.from, root.to)
        if (isNaN(next))
            return
        event.accepted = true
        if (next !== root.value)
            root.moved(next)
    }

    Rectangle {
        id: track
        objectName: "track"
        anchors.verticalCenter: parent.verticalCenter
        width: root.width
        height: 4
        radius: 2
        color: Theme.control
    }

    Rectangle {
        id: filled
        objectName: "filled"
        anchors.verticalCenter: parent.verticalCenter
        width: root.fraction * root.width
        height: 4
        radius: 2
        color: root.accentColor
    }

    SliderThumb {
        id: thumb
        objectName: "thumb"
        x: root.fraction * (root.width - 16)

        FocusIndicator {
            shown: root.activeFocus
            radius: height / 2
        }
    }

    MouseArea {
        id: dragArea

        property real pressX: 0
        property real pressY: 0
        property bool dragging: false

        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => {
            dragArea.pressX = mouse.x
            dragArea.pressY = mouse.y
            dragArea.dragging = false
        }
        onPositionChanged: (mouse) => {
            if (!dragArea.dragging
                    && Math.hypot(mouse.x - dragArea.pressX, mouse.y - dragArea.pressY) < 10)
                return
            dragArea.dragging = true
            const f = root.width > 0 ? Math.max(0, Math.min(1, mouse.x / root.width)) : 0
            root.moved(root.from + (root.to - root.from) * f)
        }
        onReleased: dragArea.dragging = false
        onCanceled: dragArea.dragging = false
    }
}
