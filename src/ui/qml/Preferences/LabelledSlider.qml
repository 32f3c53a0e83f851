// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// A header row (title, then the value text on the right in the secondary colour) over the
// accent-coloured slider. `moved` hands each new value to the owner.
ColumnLayout {
    id: root

    property string title: ""
    property string valueText: ""
    property real value: 0
    property real from: 0
    property real to: 1
    readonly property alias slider: slider

    signal moved(real value)

    Layout.fillWidth: true
    // Rows keep their own height: a layout in a layout would otherwise stretch.
    Layout.fillHeight: false
    spacing: Theme.rowSpacing + 2

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: root.title
            font.pixelSize: Theme.bodySize
            color: root.enabled ? Theme.text : Theme.disabledText
            Accessible.ignored: true
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: root.objectName.length > 0 ? root.objectName + "Value" : ""
            text: root.valueText
            font.pixelSize: Theme.bodySize
            color: root.enabled ? Theme.secondaryText : Theme.disabledText
            Accessible.ignored: true
        }
    }
    CustomSlider {
        id: slider
        objectName: root.objectName.length > 0 ? root.objectName + "Slider" : ""
        Layout.fillWidth: true
        value: root.value
        from: root.from
        to: root.to
        accentColor: Theme.accent
        Accessible.name: root.title
        Accessible.description: root.valueText
        onMoved: (value) => root.moved(value)
    }
}
