// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo
import QtQuick.Layouts

// A two-segment picker. The selection follows `firstSelected`; a click or Space on a focused
// segment reports the segment chosen through `chosen` and leaves the writing to the owner.
Item {
    id: root

    property string firstText: ""
    property string secondText: ""
    property bool firstSelected: true

    signal chosen(bool first)

    implicitWidth: 120
    implicitHeight: 22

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
            model: [root.firstText, root.secondText]

            delegate: Item {
                id: segment

                required property string modelData
                required property int index
                readonly property bool selected: (segment.index === 0) === root.firstSelected

                objectName: segment.index === 0 ? "firstSegment" : "secondSegment"
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitWidth: label.implicitWidth
                implicitHeight: label.implicitHeight
                activeFocusOnTab: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: segment.modelData
                Accessible.checkable: true
                Accessible.checked: segment.selected
                Accessible.focusable: true
                Accessible.onPressAction: root.chosen(segment.index === 0)
                Keys.onSpacePressed: (event) => {
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        root.chosen(segment.index === 0)
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: segment.selected ? Theme.controlSelected : "transparent"
                }
                Text {
                    id: label
                    anchors.fill: parent
                    text: segment.modelData
                    font.pixelSize: Theme.captionSize
                    // Disabled: as much weaker than the text as disabled text is elsewhere,
                    // against the segment's own face.
                    color: root.enabled ? Theme.text
                                        : Theme.toward(Theme.text, segment.selected ? Theme.controlSelected : Theme.control, 2.6)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.chosen(segment.index === 0)
                }
                FocusIndicator {
                    radius: 4
                }
            }
        }
    }
}
