// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// A form row: the label on the left, the switch on the right. `toggled` hands the wanted state
// to the owner, which writes it; the switch shows whatever the binding of `checked` says then.
RowLayout {
    id: root

    property string text: ""
    property bool checked: false
    // Grows the row's left edge (rows that belong to the one above).
    property int indent: 0
    readonly property alias toggle: toggle

    signal toggled(bool checked)

    Layout.fillWidth: true
    Layout.leftMargin: root.indent
    // Rows keep their own height: a layout in a layout would otherwise stretch.
    Layout.fillHeight: false
    spacing: 8

    Text {
        Layout.fillWidth: true
        text: root.text
        font.pixelSize: Theme.bodySize
        color: root.enabled ? Theme.text : Theme.disabledText
        // One line: a wrapping label would make the layout guess the row's height.
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    SettingSwitch {
        id: toggle
        objectName: root.objectName.length > 0 ? root.objectName + "Switch" : ""
        checked: root.checked
        Accessible.name: root.text
        onClicked: root.toggled(!root.checked)
    }
}
