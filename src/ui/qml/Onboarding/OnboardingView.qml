// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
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

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Quilo"
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }

        Button {
            objectName: "finishOnboardingButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Finish"
            onClicked: root.actions.finish()
        }
    }
}
