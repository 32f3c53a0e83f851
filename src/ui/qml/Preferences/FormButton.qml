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
    property color textColor: root.link ? Theme.accent : root.prominent ? Theme.accentText : Theme.text
    // What shows instead of the label (the busy indicator while sending); none when null.
    property Component replacement: null
    readonly property bool pressed: tapArea.pressed

    signal clicked()

    implicitWidth: root.link ? label.implicitWidth + 4 : Math.max(label.implicitWidth + 24, 80)
    implicitHeight: root.link ? label.implicitHeight + 2 : 26
    activeFocusOnTab: root.enabled
    opacity: root.enabled ? 1 : 0.45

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
        color: root.prominent ? (root.pressed ? Theme.mix(Theme.accent, Theme.text, 0.2) : Theme.accent)
                              : (root.pressed ? Theme.control : Theme.button)
        border.width: root.prominent ? 0 : 1
        border.color: Theme.controlBorder
    }
    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        visible: root.replacement === null
        text: root.text
        font.pixelSize: Theme.bodySize
        font.underline: root.link && tapArea.containsMouse
        color: root.textColor
    }
    Loader {
        anchors.centerIn: parent
        sourceComponent: root.replacement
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
