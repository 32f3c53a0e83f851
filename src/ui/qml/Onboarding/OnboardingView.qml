// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The first-launch window's content until the onboarding steps exist: a welcome and the
// button that completes the onboarding.
Rectangle {
    id: root

    required property OnboardingActions actions

    color: palette.window

    SystemPalette {
        id: palette
    }

    Column {
        anchors.centerIn: parent
        spacing: 24

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Quilo"
            font.pixelSize: 24
            font.weight: Font.DemiBold
            color: "#26282a"
            Accessible.role: Accessible.StaticText
            Accessible.name: "Welcome to Quilo"
        }

        // A grey 100 x 40 push button, darker while pressed, with a blue ring while it has the
        // keyboard focus.
        Rectangle {
            id: finishButton

            readonly property bool pressed: finishArea.pressed

            signal clicked()

            objectName: "finishOnboardingButton"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: Math.max(100, finishLabel.implicitWidth + 16)
            implicitHeight: Math.max(40, finishLabel.implicitHeight + 12)
            width: finishButton.implicitWidth
            height: finishButton.implicitHeight
            color: finishButton.pressed ? "#cfcfcf" : "#e0e0e0"
            border.color: "#0066ff"
            border.width: finishButton.activeFocus ? 2 : 0
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: finishLabel.text
            Accessible.focusable: true
            Accessible.onPressAction: finishButton.clicked()
            Keys.onSpacePressed: (event) => {
                event.accepted = true
                if (!event.isAutoRepeat)
                    finishButton.clicked()
            }
            onClicked: root.actions.finish()

            Text {
                id: finishLabel
                x: (finishButton.width - finishLabel.implicitWidth) / 2
                y: (finishButton.height - finishLabel.implicitHeight) / 2
                text: "Finish"
                color: "#26282a"
            }

            MouseArea {
                id: finishArea
                anchors.fill: parent
                onClicked: finishButton.clicked()
            }
        }
    }
}
