// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The first-launch window's content until the onboarding steps exist: a welcome and the
// button that completes the onboarding.
Rectangle {
    id: root

    required property OnboardingActions actions

    color: Theme.window

    Column {
        anchors.centerIn: parent
        spacing: 24

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Quilo"
            font.pixelSize: Theme.headingSize
            font.weight: Font.DemiBold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: "Welcome to Quilo"
        }

        // A 100 x 40 push button in the control colour, darker while pressed, ringed while it has
        // the keyboard focus.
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
            radius: Theme.radius
            color: finishButton.pressed ? Theme.controlSelected : Theme.control
            border.color: Theme.controlBorder
            border.width: 1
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
                font.pixelSize: Theme.bodySize
                color: Theme.text
            }

            MouseArea {
                id: finishArea
                anchors.fill: parent
                onClicked: finishButton.clicked()
            }

            FocusIndicator {}
        }
    }
}
