// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// A form row with a pop-up menu: the label on the left, a button on the right showing the
// current choice. Clicking it (or Space/Return) lists the options under it; the arrow keys on
// the closed button step through them. The choice follows `currentValue`: `chosen` hands the
// picked value to the owner, which writes the setting. A current value that is none of the
// options is shown by `currentText` and left alone until the user picks one.
RowLayout {
    id: root

    property string text: ""
    // [{ text: "20 minutes", value: 20 }, …]
    property var options: []
    property var currentValue
    property string currentText: {
        const i = root.currentIndex
        return i >= 0 ? root.options[i].text : ""
    }
    readonly property int currentIndex: root.options.findIndex((option) => option.value === root.currentValue)
    readonly property alias button: button
    readonly property bool open: menu.visible

    signal chosen(var value)

    function choose(index) {
        if (index >= 0 && index < root.options.length)
            root.chosen(root.options[index].value)
    }
    function openMenu() {
        menu.highlighted = Math.max(0, root.currentIndex)
        menu.visible = true
        list.forceActiveFocus()
    }
    function closeMenu() {
        menu.visible = false
        button.forceActiveFocus()
    }

    Layout.fillWidth: true
    spacing: 8
    // Rows keep their own height: a layout in a layout would otherwise stretch.
    Layout.fillHeight: false

    Text {
        Layout.fillWidth: true
        text: root.text
        font.pixelSize: Theme.bodySize
        color: Theme.text
        Accessible.ignored: true
    }

    Item {
        id: button
        objectName: root.objectName.length > 0 ? root.objectName + "Button" : ""
        implicitWidth: Math.max(130, buttonLabel.implicitWidth + 40)
        implicitHeight: 24
        activeFocusOnTab: true
        Accessible.role: Accessible.ComboBox
        Accessible.name: root.text
        Accessible.description: root.currentText
        Accessible.focusable: true
        Accessible.onPressAction: root.openMenu()

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                root.openMenu()
            } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                event.accepted = true
                const step = event.key === Qt.Key_Up ? -1 : 1
                const from = root.currentIndex < 0 ? (step > 0 ? -1 : root.options.length) : root.currentIndex
                root.choose(from + step)
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: Theme.radius
            color: buttonArea.pressed ? Theme.control : Theme.button
            border.width: 1
            border.color: Theme.controlBorder
        }
        Text {
            id: buttonLabel
            objectName: "currentChoice"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: chevron.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: root.currentText
            elide: Text.ElideRight
            font.pixelSize: Theme.bodySize
            color: Theme.text
        }
        Image {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            sourceSize.width: 14 * Screen.devicePixelRatio
            sourceSize.height: 14 * Screen.devicePixelRatio
            source: Theme.symbol("chevron.up.chevron.down", Theme.secondaryText)
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            onClicked: root.openMenu()
        }
        FocusIndicator {}
    }

    // The open menu lies over the whole window, so that a click anywhere else closes it.
    Item {
        id: menu

        property int highlighted: 0

        objectName: root.objectName.length > 0 ? root.objectName + "Menu" : ""
        parent: root.Window.contentItem
        anchors.fill: parent
        visible: false
        z: 1000

        MouseArea {
            anchors.fill: parent
            onClicked: root.closeMenu()
        }

        Rectangle {
            id: listFrame
            readonly property point origin: menu.visible ? button.mapToItem(menu, 0, button.height + 2) : Qt.point(0, 0)
            x: Math.min(listFrame.origin.x, menu.width - listFrame.width - 4)
            y: Math.min(listFrame.origin.y, menu.height - listFrame.height - 4)
            width: Math.max(button.width, list.implicitWidth)
            height: list.implicitHeight + 8
            radius: Theme.radius
            color: Theme.window
            border.width: 1
            border.color: Theme.controlBorder

            Column {
                id: list
                x: 4
                y: 4
                width: listFrame.width - 8
                focus: true
                Accessible.role: Accessible.List
                Accessible.name: root.text

                Keys.onPressed: (event) => {
                    event.accepted = true
                    if (event.key === Qt.Key_Up)
                        menu.highlighted = Math.max(0, menu.highlighted - 1)
                    else if (event.key === Qt.Key_Down)
                        menu.highlighted = Math.min(root.options.length - 1, menu.highlighted + 1)
                    else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        root.choose(menu.highlighted)
                        root.closeMenu()
                    } else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Tab)
                        root.closeMenu()
                    else
                        event.accepted = false
                }

                Repeater {
                    model: root.options

                    delegate: Rectangle {
                        id: entry

                        required property var modelData
                        required property int index

                        objectName: "option" + entry.index
                        width: list.width
                        implicitWidth: entryLabel.implicitWidth + 40
                        height: 24
                        radius: 3
                        color: entry.index === menu.highlighted ? Theme.accent : "transparent"
                        Accessible.role: Accessible.ListItem
                        Accessible.name: entry.modelData.text
                        Accessible.selected: entry.index === root.currentIndex

                        Image {
                            x: 6
                            anchors.verticalCenter: parent.verticalCenter
                            visible: entry.index === root.currentIndex
                            width: 12
                            height: 12
                            sourceSize.width: 12 * Screen.devicePixelRatio
                            sourceSize.height: 12 * Screen.devicePixelRatio
                            source: Theme.symbol("checkmark", entry.index === menu.highlighted ? Theme.accentText : Theme.text)
                        }
                        Text {
                            id: entryLabel
                            x: 24
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.modelData.text
                            font.pixelSize: Theme.bodySize
                            color: entry.index === menu.highlighted ? Theme.accentText : Theme.text
                        }
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            onEntered: menu.highlighted = entry.index
                            onClicked: {
                                root.choose(entry.index)
                                root.closeMenu()
                            }
                        }
                    }
                }
            }
        }
    }
}
