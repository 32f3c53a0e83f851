// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The second step: the one optional permission, location for the sun's times, following what
// the location service reports (asked, granted, refused, no service) without leaving the step.
Item {
    id: root

    required property OnboardingModel model

    implicitHeight: content.implicitHeight + 2 * Theme.margin

    Column {
        id: content
        x: Theme.margin
        y: Math.max(Theme.margin, (root.height - content.implicitHeight) / 2)
        width: root.width - 2 * Theme.margin
        spacing: 20

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Permissions"
            font.pixelSize: Theme.headingSize
            font.weight: Font.DemiBold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            width: content.width
            text: "Quilo needs a few permissions to work properly."
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item {
            width: content.width
            height: locationRow.implicitHeight + 20

            PermissionRow {
                id: locationRow
                objectName: "locationRow"
                x: 40
                y: 20
                width: parent.width - 80
                icon: "location"
                title: "Location"
                description: "For sunrise/sunset calculation"
                isOptional: true
                isGranted: root.model.locationState === "granted"
                isAsking: root.model.locationState === "asking"
                note: root.model.locationState === "refused"
                      ? "Not allowed: sunrise and sunset are taken as 6:30 and 18:30."
                      : root.model.locationState === "unavailable"
                        ? "No location service on this computer: sunrise and sunset are taken as 6:30 and 18:30."
                        : ""
                onAction: root.model.requestLocation()
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 20
            text: "You can always change these in your system settings."
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
