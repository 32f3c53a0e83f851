// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// One permission: its symbol in the accent colour, the title (marked "(Optional)" when it is),
// a caption, and at the end either a green check mark once granted or an "Allow" button that
// runs `action`. While a request waits for its answer the button gives way to "Asking…";
// `note`, when set, says why the permission is not there (refused, no service).
RowLayout {
    id: root

    property string icon: ""
    property string title: ""
    property string description: ""
    property string note: ""
    property bool isOptional: false
    property bool isGranted: false
    property bool isAsking: false

    signal action()

    spacing: Theme.spacing

    Image {
        Layout.preferredWidth: 24
        Layout.preferredHeight: 20
        Layout.alignment: Qt.AlignVCenter
        fillMode: Image.PreserveAspectFit
        sourceSize.width: 20 * Screen.devicePixelRatio
        sourceSize.height: 20 * Screen.devicePixelRatio
        source: Theme.symbol(root.icon, Theme.accent)
        Accessible.ignored: true
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.tightSpacing

        Row {
            spacing: 4
            Text {
                id: titleLabel
                text: root.title
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: root.title
            }
            Text {
                objectName: "optionalLabel"
                anchors.baseline: titleLabel.baseline
                visible: root.isOptional
                text: "(Optional)"
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            Layout.fillWidth: true
            text: root.description
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: root.description
        }
        Text {
            objectName: "permissionNote"
            Layout.fillWidth: true
            visible: root.note.length > 0 && !root.isGranted
            text: root.note
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: root.note
        }
    }

    Image {
        objectName: "grantedMark"
        visible: root.isGranted
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        sourceSize.width: 20 * Screen.devicePixelRatio
        sourceSize.height: 20 * Screen.devicePixelRatio
        source: Theme.symbol("checkmark.circle.fill", Theme.success)
        Accessible.role: Accessible.Graphic
        Accessible.name: "Allowed"
    }

    Text {
        objectName: "askingLabel"
        visible: !root.isGranted && root.isAsking
        text: "Asking…"
        font.pixelSize: Theme.captionSize
        color: Theme.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    StepButton {
        objectName: "allowButton"
        visible: !root.isGranted && !root.isAsking
        kind: "bordered"
        text: "Allow"
        onClicked: root.action()
    }
}
