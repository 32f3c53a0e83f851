// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// A segmented picker of any number of options ([{ text, value }, …]). The selection follows
// `currentValue`; a click or Space on a focused segment reports its value through `chosen`.
Item {
    id: root

    property var options: []
    property var currentValue

    signal chosen(var value)

    implicitWidth: 300
    implicitHeight: 24
    Accessible.role: Accessible.Grouping

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: Theme.control
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2

        Repeater {
            model: root.options

            delegate: Item {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: segment.modelData.value === root.currentValue

                objectName: "segment_" + segment.modelData.value
                Layout.fillWidth: true
                Layout.fillHeight: true
                activeFocusOnTab: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: segment.modelData.text
                Accessible.checkable: true
                Accessible.checked: segment.selected
                Accessible.focusable: true
                Accessible.onPressAction: root.chosen(segment.modelData.value)
                Keys.onSpacePressed: (event) => {
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        root.chosen(segment.modelData.value)
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: segment.selected ? Theme.controlSelected : "transparent"
                }
                Text {
                    anchors.fill: parent
                    text: segment.modelData.text
                    font.pixelSize: Theme.captionSize
                    color: Theme.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.chosen(segment.modelData.value)
                }
                FocusIndicator {
                    radius: 4
                }
            }
        }
    }
}
