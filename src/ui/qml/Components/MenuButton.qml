// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// A plain, menu-like button: a 14-point symbol followed by its label, no bezel, drawn in the
// theme's text colour (its disabled colour while disabled), ringed while it has the keyboard
// focus. Plain items rather than a Qt Quick Controls
// button, so that showing the popover does not load the controls' libraries and style.
Item {
    id: root

    property string symbol: ""
    property string text: ""
    readonly property bool pressed: tapArea.pressed
    readonly property color contentColor: !root.enabled ? Theme.disabledText
                                                        : root.pressed ? Theme.secondaryText : Theme.text

    signal clicked()

    // Two points of padding at either side.
    implicitWidth: content.implicitWidth + 4
    implicitHeight: content.implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()

    Keys.onSpacePressed: (event) => {
        event.accepted = true
        if (!event.isAutoRepeat)
            root.clicked()
    }

    Row {
        id: content
        // Centred without rounding to whole points, where the label has always been drawn.
        x: (root.width - content.implicitWidth) / 2
        y: (root.height - content.implicitHeight) / 2
        spacing: 6

        Image {
            objectName: "image"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol.length > 0
            width: 14
            height: 14
            sourceSize.width: 14 * Screen.devicePixelRatio
            sourceSize.height: 14 * Screen.devicePixelRatio
            // The symbol drawn in the label's colour.
            source: root.symbol.length > 0 ? Theme.symbol(root.symbol, root.contentColor) : ""
        }

        Text {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font.pixelSize: Theme.bodySize
            color: root.contentColor
        }
    }

    FocusIndicator {}

    MouseArea {
        id: tapArea
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
