// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// One built-in profile as a card: its symbol (in the accent colour while selected), name and
// summary, then what it sets: brightness, the warmth's word, the break interval and, for a
// profile that turns grayscale on, "Eye Relief". The whole card is one button; the selected
// card is tinted and outlined in the accent colour.
Item {
    id: root

    // A profile as OnboardingModel lists it (name, iconName, summary, brightness, warmth,
    // grayscaleEnabled, breakInterval).
    required property var profile
    property bool isSelected: false

    // The card's face, and its captions kept as readable on the selected tint as on the window.
    readonly property color face: root.isSelected ? Theme.mix(Theme.window, Theme.accent, 0.1) : Theme.window
    readonly property color captionColor: Theme.toward(Theme.text, root.face, 5.2)

    signal select()

    implicitHeight: content.implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.RadioButton
    Accessible.name: root.profile.name
    Accessible.description: root.profile.summary
    Accessible.checkable: true
    Accessible.checked: root.isSelected
    Accessible.focusable: true
    Accessible.onPressAction: root.select()

    Keys.onSpacePressed: (event) => {
        event.accepted = true
        if (!event.isAutoRepeat)
            root.select()
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.isSelected ? root.face : "transparent"
        border.width: root.isSelected ? 2 : 1
        border.color: root.isSelected ? Theme.accent : Theme.separator
    }

    Column {
        id: content
        width: root.width
        padding: 12
        spacing: 8

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            sourceSize.width: 24 * Screen.devicePixelRatio
            sourceSize.height: 24 * Screen.devicePixelRatio
            source: Theme.symbol(root.profile.iconName, root.isSelected ? Theme.accent : root.captionColor)
            Accessible.ignored: true
        }

        Text {
            objectName: "profileName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.profile.name
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
            color: Theme.text
        }

        Text {
            objectName: "profileSummary"
            width: content.width - 2 * content.padding
            height: 28
            text: root.profile.summary
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.smallSize
            color: root.captionColor
        }

        SectionDivider {
            width: content.width - 2 * content.padding
        }

        Column {
            objectName: "profileValues"
            width: content.width - 2 * content.padding
            height: 56
            spacing: Theme.tightSpacing

            Repeater {
                model: {
                    const rows = [
                        { symbol: "sun.max", text: Formatter.percent(root.profile.brightness) },
                        { symbol: "thermometer", text: Formatter.warmthLabel(root.profile.warmth) },
                        { symbol: "clock", text: Formatter.compactMinutes(root.profile.breakInterval) }
                    ]
                    if (root.profile.grayscaleEnabled)
                        rows.push({ symbol: "circle.lefthalf.filled", text: "Eye Relief" })
                    return rows
                }

                delegate: Row {
                    id: valueRow

                    required property var modelData

                    spacing: 4

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        sourceSize.width: 10 * Screen.devicePixelRatio
                        sourceSize.height: 10 * Screen.devicePixelRatio
                        source: Theme.symbol(valueRow.modelData.symbol, root.captionColor)
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "profileValue"
                        text: valueRow.modelData.text
                        font.pixelSize: Theme.smallSize
                        color: root.captionColor
                    }
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: root.select()
    }

    FocusIndicator {
        radius: 14
    }
}
