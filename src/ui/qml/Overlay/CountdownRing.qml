// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// A 100-point ring: a faint track, an arc from the top growing clockwise to `progress`
// (sliding over 1 s unless motion is reduced), and the remaining seconds in the middle.
Item {
    id: root

    property real progress: 0
    property bool reduceMotion: false
    property string label: "0s"
    // The progress as drawn; follows `progress`, animated.
    property real shownProgress: root.progress

    width: 100
    height: 100

    Behavior on shownProgress {
        enabled: !root.reduceMotion
        NumberAnimation { duration: 1000; easing.type: Easing.Linear }
    }

    onShownProgressChanged: ring.requestPaint()

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            const ctx = ring.getContext("2d")
            ctx.reset()
            ctx.lineWidth = 4
            const r = (ring.width - 4) / 2
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.2)
            ctx.beginPath()
            ctx.arc(ring.width / 2, ring.height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            if (root.shownProgress > 0) {
                ctx.strokeStyle = "white"
                ctx.lineCap = "round"
                ctx.beginPath()
                ctx.arc(ring.width / 2, ring.height / 2, r, -Math.PI / 2,
                        -Math.PI / 2 + 2 * Math.PI * root.shownProgress)
                ctx.stroke()
            }
        }
    }

    Text {
        objectName: "countdownLabel"
        anchors.centerIn: parent
        text: root.label
        color: Theme.overlayText
        font.pixelSize: 22
        font.weight: Font.Medium
    }
}
