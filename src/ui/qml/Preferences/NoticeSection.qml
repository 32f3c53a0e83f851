// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// A section holding one notice: an information symbol and `text`, for settings that cannot
// act now and why.
FormSection {
    id: root

    property string text: ""

    RowLayout {
        Layout.fillHeight: false
        Layout.fillWidth: true
        spacing: 8
        Image {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            sourceSize.width: 16 * Screen.devicePixelRatio
            sourceSize.height: 16 * Screen.devicePixelRatio
            source: Theme.symbol("info.circle", Theme.secondaryText)
            Accessible.ignored: true
        }
        Text {
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
