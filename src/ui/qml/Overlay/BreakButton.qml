// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// The overlay's buttons: white with black text when primary, translucent white with white text
// otherwise; drawn at 80% opacity while pressed.
AbstractButton {
    id: root

    property bool isPrimary: false

    leftPadding: 24
    rightPadding: 24
    topPadding: 12
    bottomPadding: 12
    opacity: root.pressed ? 0.8 : 1
    Accessible.role: Accessible.Button
    Accessible.name: root.text

    contentItem: Text {
        text: root.text
        font.pixelSize: 13
        color: root.isPrimary ? "black" : "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 8
        color: root.isPrimary ? "white" : Qt.rgba(1, 1, 1, 0.2)
    }
}
