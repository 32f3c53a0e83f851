// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Quilo

// An explanatory line under a control: caption size, secondary colour, wrapped to the row.
Text {
    id: root

    property int indent: 0

    Layout.fillWidth: true
    Layout.leftMargin: root.indent
    font.pixelSize: Theme.captionSize
    color: root.enabled ? Theme.secondaryText : Theme.disabledText
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text
}
