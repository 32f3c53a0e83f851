// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// About: the name and version, the update settings and the links to the web site and support.
ColumnLayout {
    id: root

    required property AboutModel about
    required property UpdatesModel updates

    spacing: Theme.spacing + 4

    // The updater keeps its own flags: read them again each time the tab is shown.
    onVisibleChanged: if (root.visible) root.updates.reload()
    Component.onCompleted: if (root.visible) root.updates.reload()

    FormSection {
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                sourceSize.width: 40 * Screen.devicePixelRatio
                sourceSize.height: 40 * Screen.devicePixelRatio
                source: Theme.symbol("eye", Theme.accent)
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Quilo"
                font.pixelSize: Theme.headingSize - 4
                font.weight: Font.DemiBold
                color: Theme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "versionText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.about.versionText
                font.pixelSize: Theme.bodySize
                color: Theme.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    FormSection {
        title: "Updates"
        ToggleRow {
            objectName: "autoCheck"
            visible: !root.updates.updatesComeFromDistribution
            text: "Automatically check for updates"
            checked: root.updates.automaticallyChecksForUpdates
            onToggled: (checked) => root.updates.automaticallyChecksForUpdates = checked
        }
        ToggleRow {
            objectName: "autoDownload"
            visible: !root.updates.updatesComeFromDistribution
            // Keeps its value while checking is off; only its switch is unavailable.
            enabled: root.updates.automaticallyChecksForUpdates
            text: "Automatically download updates"
            checked: root.updates.automaticallyDownloadsUpdates
            onToggled: (checked) => root.updates.automaticallyDownloadsUpdates = checked
        }
        Caption {
            objectName: "distributionNote"
            visible: root.updates.updatesComeFromDistribution
            text: "Updates come with your distribution's packages."
        }
        FormButton {
            objectName: "checkForUpdatesButton"
            text: "Check for Updates Now"
            enabled: root.updates.canCheckForUpdates
            onClicked: root.updates.checkForUpdates()
        }
    }

    FormSection {
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            Text {
                text: "Website"
                font.pixelSize: Theme.bodySize
                color: Theme.text
                Accessible.ignored: true
            }
            Item { Layout.fillWidth: true }
            FormButton {
                objectName: "websiteButton"
                link: true
                text: root.about.websiteHost
                Accessible.description: "Website"
                onClicked: root.about.openWebsite()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            Text {
                text: "Support"
                font.pixelSize: Theme.bodySize
                color: Theme.text
                Accessible.ignored: true
            }
            Item { Layout.fillWidth: true }
            FormButton {
                objectName: "supportButton"
                link: true
                text: root.about.supportAddress
                Accessible.description: "Support"
                onClicked: root.about.openSupport()
            }
        }
    }
}
