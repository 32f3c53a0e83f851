// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo
import "SliderKeys.js" as SliderKeys

// The warmth slider: the slider's geometry over a cool-to-warm gradient, without a filled
// part. The value is the warmth level in [0, 1]; a drag reports pointer x / width, pinned to
// [0, 1]. For assistive tools it is one element, "Color temperature", whose value reads like
// "50%, Neutral" and which steps by 0.1. The keys move it as they move CustomSlider.
Item {
    id: root

    property real value: 0
    readonly property real fraction: Math.max(0, Math.min(1, root.value))
    readonly property string accessibleValue: Formatter.warmthAccessibilityValue(root.value)

    signal moved(real value)

    implicitHeight: 16
    opacity: root.enabled ? 1 : 0.45
    height: 16
    activeFocusOnTab: true

    Accessible.role: Accessible.Slider
    Accessible.name: "Color temperature"
    Accessible.description: root.accessibleValue
    Accessible.focusable: true
    Accessible.onIncreaseAction: root.moved(Formatter.warmthIncremented(root.value))
    Accessible.onDecreaseAction: root.moved(Formatter.warmthDecremented(root.value))

    Keys.onPressed: (event) => {
        const next = SliderKeys.stepped(event.key, root.value, 0, 1)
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
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Formatter.colorFromHex("64B4FF") }
            GradientStop { position: 1; color: Formatter.colorFromHex("FF9650") }
        }
        Accessible.ignored: true
    }

    SliderThumb {
        id: thumb
        objectName: "thumb"
        x: root.fraction * (root.width - 16)
        Accessible.ignored: true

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
        Accessible.ignored: true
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
            root.moved(root.width > 0 ? Math.max(0, Math.min(1, mouse.x / root.width)) : 0)
        }
        onReleased: dragArea.dragging = false
        onCanceled: dragArea.dragging = false
    }
}
