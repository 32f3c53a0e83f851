// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// A push button of the forms. Plain: a bordered face with its label in `textColor`.
// `prominent`: filled with the accent colour. `link`: no face, the label in the accent colour.
// Space or a click reports `clicked`, unless disabled.
Item {
    id: root

    property string text: ""
    property bool prominent: false
    property bool link: false
    property color textColor: root.link ? Theme.link : root.prominent ? Theme.accentText : Theme.text
    // A disabled prominent button loses its fill (faded accent would hide its label), unless busy.
    readonly property bool filled: root.prominent && (root.enabled || root.busy)
    // A turning symbol instead of the label, at 0.8 of its size (a request under way).
    property bool busy: false
    readonly property bool pressed: tapArea.pressed

    signal clicked()

    implicitWidth: root.link ? label.implicitWidth + 4 : Math.max(label.implicitWidth + 24, 80)
    implicitHeight: root.link ? label.implicitHeight + 2 : 26
    activeFocusOnTab: root.enabled

    Accessible.role: root.link ? Accessible.Link : Accessible.Button
    Accessible.name: root.text
    Accessible.focusable: true
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Keys.onSpacePressed: (event) => {
        event.accepted = true
        if (!event.isAutoRepeat && root.enabled)
            root.clicked()
    }

    Rectangle {
        visible: !root.link
        anchors.fill: parent
        radius: Theme.radius
        color: root.filled ? (root.pressed ? Theme.mix(Theme.accent, Theme.text, 0.2) : Theme.accent)
                           : (root.pressed ? Theme.control : Theme.button)
        border.width: root.filled ? 0 : 1
        border.color: Theme.controlBorder
    }
    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        visible: !root.busy
        text: root.text
        font.pixelSize: Theme.bodySize
        font.underline: root.link && tapArea.containsMouse
        color: root.enabled ? root.textColor : Theme.disabledText
    }
    Image {
        objectName: "busyIndicator"
        anchors.centerIn: parent
        visible: root.busy
        width: Math.round(label.implicitHeight * 0.8)
        height: width
        sourceSize.width: width * Screen.devicePixelRatio
        sourceSize.height: height * Screen.devicePixelRatio
        source: Theme.symbol("arrow.triangle.2.circlepath", root.textColor)
        RotationAnimator on rotation {
            running: root.busy
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
    MouseArea {
        id: tapArea
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.link
        cursorShape: root.link ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
    }
    FocusIndicator {}
}
