// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// The last step: done, with the launch-at-login switch. The switch shows what the system's
// login-item record says; a change that fails leaves the record, and so the switch, as it was.
Item {
    id: root

    required property LaunchAtLoginModel launchAtLogin

    implicitHeight: content.implicitHeight + 2 * Theme.margin

    Column {
        id: content
        x: 80
        y: Math.max(Theme.margin, (root.height - content.implicitHeight) / 2)
        width: root.width - 160
        spacing: 20

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60
            height: 60
            sourceSize.width: 60 * Screen.devicePixelRatio
            sourceSize.height: 60 * Screen.devicePixelRatio
            source: Theme.symbol("checkmark.circle.fill", Theme.success)
            Accessible.ignored: true
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "You're All Set"
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RowLayout {
            width: content.width
            Text {
                text: "Launch Quilo at login"
                font.pixelSize: Theme.bodySize
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            SettingSwitch {
                objectName: "launchAtLoginToggle"
                Accessible.name: "Launch Quilo at login"
                checked: root.launchAtLogin.enabled
                onClicked: root.launchAtLogin.setEnabled(!root.launchAtLogin.enabled)
            }
        }

        Text {
            width: content.width
            text: "Quilo lives in your panel's tray: click the eye icon anytime to adjust your settings."
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
