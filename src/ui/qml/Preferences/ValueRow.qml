// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Quilo

// A form row that shows a value: the label on the left, the value on the right in the
// secondary colour.
RowLayout {
    id: root

    property string text: ""
    property string value: ""

    Layout.fillWidth: true
    // Rows keep their own height: a layout in a layout would otherwise stretch.
    Layout.fillHeight: false
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text + ": " + root.value

    Text {
        text: root.text
        font.pixelSize: Theme.bodySize
        color: Theme.text
        Accessible.ignored: true
    }
    Item { Layout.fillWidth: true }
    Text {
        objectName: root.objectName.length > 0 ? root.objectName + "Value" : ""
        text: root.value
        font.pixelSize: Theme.bodySize
        color: Theme.secondaryText
        Accessible.ignored: true
    }
}
