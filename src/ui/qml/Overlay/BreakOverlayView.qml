// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// What one break-overlay window shows: a translucent black cover (solid black where nothing
// composites the windows) with the message, a ring counting the break down, and the Skip and
// Snooze buttons.
Rectangle {
    id: root

    required property BreakTimerModel breakTimer
    required property SettingsModel settings
    required property OverlayActions actions
    // The desktop's preference for less motion: the ring jumps instead of sliding.
    property bool reduceMotion: false
    // Whether what lies behind the window shows through the veil.
    property bool translucent: true
    // The elapsed fraction of the break; moves only while a break runs.
    property real progress: 0

    function updateProgress() {
        if (root.breakTimer.isActive)
            root.progress = Formatter.breakProgress(root.breakTimer.timeRemaining, root.settings.breakDurationSeconds)
    }

    color: root.translucent ? Theme.overlayVeil : "black"

    Component.onCompleted: root.updateProgress()

    Connections {
        target: root.breakTimer
        function onStateChanged() { root.updateProgress() }
    }

    Column {
        anchors.centerIn: parent
        spacing: 30

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: Theme.symbol("eye", Theme.overlayText)
            sourceSize.width: 60 * Screen.devicePixelRatio
            sourceSize.height: 60 * Screen.devicePixelRatio
            width: 60
            height: 60
            Accessible.ignored: true
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Time for a break"
            color: Theme.overlayText
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "breakRequest"
            text: Formatter.breakRequest(root.settings.breakDurationSeconds)
            color: Theme.overlaySecondaryText
            font.pixelSize: Theme.bodySize
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 120

            CountdownRing {
                objectName: "countdownRing"
                y: 20
                progress: root.progress
                reduceMotion: root.reduceMotion
                label: root.breakTimer.countdownText
            }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: buttons.width
            height: buttons.height + 30

            Row {
                id: buttons
                y: 30
                spacing: 20

                BreakButton {
                    objectName: "skipBreakButton"
                    text: "Skip"
                    isPrimary: false
                    onClicked: root.actions.skip()
                }
                BreakButton {
                    objectName: "snoozeBreakButton"
                    text: "Snooze 5 min"
                    isPrimary: true
                    onClicked: root.actions.snooze()
                }
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Press Space to skip"
            color: Theme.overlaySecondaryText
            font.pixelSize: Theme.bodySize
        }
    }
}
