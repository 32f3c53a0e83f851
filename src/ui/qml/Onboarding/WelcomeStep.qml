// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The first step: the eye, the welcome, one line of purpose and the three things Quilo does.
Item {
    id: root

    implicitHeight: content.implicitHeight + 2 * Theme.margin

    Column {
        id: content
        x: Theme.margin
        y: Math.max(Theme.margin, (root.height - content.implicitHeight) / 2)
        width: root.width - 2 * Theme.margin
        spacing: 20

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60
            height: 60
            sourceSize.width: 60 * Screen.devicePixelRatio
            sourceSize.height: 60 * Screen.devicePixelRatio
            source: Theme.symbol("eye", Theme.accent)
            Accessible.ignored: true
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Quilo"
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            x: 40
            width: content.width - 80
            text: "Take care of your eyes, without thinking about it."
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Column {
            objectName: "features"
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 12
            spacing: Theme.spacing

            FeatureRow {
                icon: "sun.max"
                title: "Extended Brightness"
                description: "Go dimmer than the system allows"
            }
            FeatureRow {
                icon: "thermometer.sun"
                title: "Automatic Warmth at Sunset"
                description: "Your screen adapts to the time of day"
            }
            FeatureRow {
                icon: "clock"
                title: "Smart Break Reminders"
                description: "Customizable intervals, pauses during meetings"
            }
        }
    }
}
