// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The overlay's buttons: white with black text when primary, translucent white with white text
// otherwise; drawn at 80% opacity while pressed, ringed in white while it has the keyboard focus. Plain items rather than a Qt Quick Controls
// button, so that showing an overlay does not load the controls' libraries and style.
Item {
    id: root

    property bool isPrimary: false
    property string text: ""
    readonly property bool pressed: tapArea.pressed

    signal clicked()

    implicitWidth: label.implicitWidth + 48
    implicitHeight: label.implicitHeight + 24
    opacity: root.pressed ? 0.8 : 1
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

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.isPrimary ? Theme.overlayText : Qt.rgba(1, 1, 1, 0.2)
    }

    Text {
        id: label
        x: 24
        y: 12
        width: root.width - 48
        height: root.height - 24
        text: root.text
        font.pixelSize: Theme.bodySize
        color: root.isPrimary ? "black" : Theme.overlayText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        onClicked: root.clicked()
    }

    FocusIndicator {
        radius: 10
        border.color: Theme.overlayText
    }
}
