// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The update window: what a check the user asked for found, and the way to the download. The
// symbol on the left, the title and the explanation beside it, a progress bar while something
// runs, and the buttons that fit the state at the bottom right.
Rectangle {
    id: root

    required property UpdateWindowModel model

    color: Theme.window
    implicitWidth: 420
    implicitHeight: 170

    Image {
        id: symbol
        objectName: "updateSymbol"
        x: Theme.margin + 4
        y: Theme.margin + 4
        width: 40
        height: 40
        sourceSize.width: 40
        sourceSize.height: 40
        source: "image://symbol/arrow.triangle.2.circlepath/" + Theme.accent
        Accessible.ignored: true
    }

    Column {
        id: texts
        anchors.left: symbol.right
        anchors.leftMargin: Theme.margin
        anchors.right: parent.right
        anchors.rightMargin: Theme.margin
        y: Theme.margin
        spacing: Theme.rowSpacing + 2

        Text {
            objectName: "updateTitle"
            width: parent.width
            text: root.model.title
            font.pixelSize: Theme.bodySize + 2
            font.weight: Font.DemiBold
            color: Theme.text
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            objectName: "updateDetail"
            width: parent.width
            text: root.model.detail
            font.pixelSize: Theme.bodySize - 1
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // Determinate while the size is known, otherwise a segment that travels along the track.
        Rectangle {
            id: track
            objectName: "updateProgress"
            visible: root.model.busy
            width: parent.width
            height: 6
            radius: 3
            color: Theme.control
            border.color: Theme.controlBorder
            border.width: 1
            clip: true
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.model.title

            Rectangle {
                id: fill
                readonly property bool known: root.model.progress >= 0
                // Where the travelling segment is, from 0 (just before the track) to 1 (past it).
                property real travel
                height: parent.height
                radius: 3
                color: Theme.accent
                width: fill.known ? Math.max(6, track.width * root.model.progress) : track.width / 4
                x: fill.known ? 0 : -fill.width + fill.travel * (track.width + fill.width)

                NumberAnimation on travel {
                    running: track.visible && !fill.known
                    loops: Animation.Infinite
                    from: 0
                    to: 1
                    duration: 1200
                }
            }
        }
    }

    Row {
        objectName: "updateButtons"
        anchors.right: parent.right
        anchors.rightMargin: Theme.margin
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.margin
        spacing: Theme.spacing - 4

        DialogButton {
            objectName: "releaseNotesButton"
            visible: root.model.hasReleaseNotes
            text: "Release Notes"
            onClicked: root.model.openReleaseNotes()
        }
        DialogButton {
            objectName: "showDownloadButton"
            visible: root.model.hasSavedFile
            text: "Show in Folder"
            onClicked: root.model.showSavedFile()
        }
        DialogButton {
            objectName: "closeUpdateButton"
            text: root.model.canDownload ? "Not Now" : root.model.busy ? "Hide" : "OK"
            isDefault: !root.model.canDownload && !root.model.busy
            onClicked: root.model.close()
        }
        DialogButton {
            objectName: "downloadButton"
            visible: root.model.canDownload
            text: "Download"
            isDefault: true
            onClicked: root.model.download()
        }
    }
}
