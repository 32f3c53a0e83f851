// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// One section of a grouped form: an optional header above a rounded panel that holds the
// section's rows, one under the other.
ColumnLayout {
    id: root

    property string title: ""
    default property alias rows: body.data

    Layout.fillWidth: true
    // Rows keep their own height: a layout in a layout would otherwise stretch.
    Layout.fillHeight: false
    spacing: Theme.rowSpacing + 2

    Text {
        objectName: "sectionHeader"
        visible: root.title.length > 0
        Layout.leftMargin: 4
        text: root.title
        font.pixelSize: Theme.captionSize
        font.weight: Font.DemiBold
        color: root.enabled ? Theme.secondaryText : Theme.disabledText
        Accessible.role: Accessible.Heading
        Accessible.name: root.title
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 2 * 10
        radius: Theme.radius + 3
        // A faint panel, a shade off the window, so the sections read as groups in any palette.
        color: Theme.mix(Theme.window, Theme.text, 0.04)
        border.width: 1
        border.color: Theme.mix(Theme.window, Theme.separator, 0.6)

        ColumnLayout {
            id: body
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 8
        }
    }
}
