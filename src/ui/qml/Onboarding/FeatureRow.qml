// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// One line of the welcome's feature list: the symbol in the accent colour in a 24-point-wide
// frame, then the title (medium weight) over a caption.
Row {
    id: root

    property string icon: ""
    property string title: ""
    property string description: ""

    spacing: 12

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 20
        fillMode: Image.PreserveAspectFit
        sourceSize.width: 20 * Screen.devicePixelRatio
        sourceSize.height: 20 * Screen.devicePixelRatio
        source: Theme.symbol(root.icon, Theme.accent)
        Accessible.ignored: true
    }

    Column {
        spacing: Theme.tightSpacing

        Text {
            text: root.title
            font.pixelSize: Theme.bodySize
            font.weight: Font.Medium
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: root.title
        }
        Text {
            text: root.description
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: root.description
        }
    }
}
