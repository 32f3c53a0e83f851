// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// Feedback: a message, its category and an optional reply address, sent to the web service;
// then a thank-you with "Send another".
ColumnLayout {
    id: root

    required property FeedbackModel feedback

    spacing: Theme.spacing + 4

    Caption {
        visible: !root.feedback.sent
        Layout.leftMargin: 4
        text: "Help shape Quilo — share a suggestion, report a bug, or tell us what you think."
    }

    FormSection {
        visible: !root.feedback.sent
        title: "Type"
        ChoiceSegments {
            objectName: "category"
            Layout.fillWidth: true
            Accessible.name: "Category"
            options: [
                { text: "Suggestion", value: "suggestion" },
                { text: "Bug report", value: "bug" },
                { text: "Other", value: "other" },
            ]
            currentValue: root.feedback.feedbackType
            onChosen: (value) => root.feedback.feedbackType = value
        }
    }

    FormSection {
        visible: !root.feedback.sent
        title: "Message"
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(80, messageEditor.contentHeight + 12)
            radius: Theme.radius
            color: Theme.button
            border.width: messageEditor.activeFocus ? Theme.focusRingWidth : 1
            border.color: messageEditor.activeFocus ? Theme.focusRing : Theme.controlBorder

            Text {
                objectName: "messagePlaceholder"
                x: 5
                y: 8
                visible: messageEditor.text.length === 0
                text: "What's on your mind?"
                font.pixelSize: 12
                // Paler than what is typed, still readable on the field.
                color: Theme.toward(Theme.text, Theme.button, 5.2)
                Accessible.ignored: true
            }
            TextEdit {
                id: messageEditor
                objectName: "messageEditor"
                x: 5
                y: 8
                width: parent.width - 10
                height: parent.height - 12
                text: root.feedback.message
                font.pixelSize: 12
                color: Theme.text
                selectionColor: Theme.accent
                selectedTextColor: Theme.accentText
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                activeFocusOnTab: true
                Accessible.role: Accessible.EditableText
                Accessible.name: "Message"
                // Tab moves on rather than typing a tab.
                Keys.onTabPressed: (event) => {
                    event.accepted = true
                    messageEditor.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                }
                onTextChanged: if (root.feedback.message !== messageEditor.text) root.feedback.message = messageEditor.text
            }
        }
    }

    FormSection {
        visible: !root.feedback.sent
        title: "Email (optional)"
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            radius: Theme.radius
            color: Theme.button
            border.width: emailField.activeFocus ? Theme.focusRingWidth : 1
            border.color: emailField.activeFocus ? Theme.focusRing : Theme.controlBorder

            Text {
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                visible: emailField.text.length === 0
                text: "you@example.com"
                font.pixelSize: Theme.bodySize
                // Paler than what is typed, still readable on the field.
                color: Theme.toward(Theme.text, Theme.button, 5.2)
                Accessible.ignored: true
            }
            TextInput {
                id: emailField
                objectName: "emailField"
                x: 6
                width: parent.width - 12
                anchors.verticalCenter: parent.verticalCenter
                text: root.feedback.email
                font.pixelSize: Theme.bodySize
                color: Theme.text
                selectionColor: Theme.accent
                selectedTextColor: Theme.accentText
                clip: true
                activeFocusOnTab: true
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                Accessible.role: Accessible.EditableText
                Accessible.name: "Email (optional)"
                onTextChanged: if (root.feedback.email !== emailField.text) root.feedback.email = emailField.text
            }
        }
        Caption {
            text: "Only if you'd like a reply."
        }
    }

    FormSection {
        visible: !root.feedback.sent
        Caption {
            objectName: "errorLine"
            visible: root.feedback.errorMessage.length > 0
            text: root.feedback.errorMessage
            color: Theme.destructive
        }
        FormButton {
            objectName: "sendButton"
            prominent: true
            text: "Send feedback"
            enabled: root.feedback.canSend
            busy: root.feedback.isSending
            Accessible.description: root.feedback.isSending ? "Sending" : ""
            onClicked: root.feedback.send()
        }
    }

    FormSection {
        objectName: "thanks"
        visible: root.feedback.sent
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Theme.titleSize
                Layout.preferredHeight: Theme.titleSize
                sourceSize.width: Theme.titleSize * Screen.devicePixelRatio
                sourceSize.height: Theme.titleSize * Screen.devicePixelRatio
                source: Theme.symbol("checkmark.circle.fill", Theme.success)
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Thanks for your feedback!"
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            FormButton {
                objectName: "sendAnotherButton"
                Layout.alignment: Qt.AlignHCenter
                link: true
                text: "Send another"
                onClicked: root.feedback.sendAnother()
            }
        }
    }

    // The fields follow the model when it changes them itself ("Send another" empties the
    // message); typing writes the model through the fields' own handlers.
    Connections {
        target: root.feedback
        function onChanged() {
            if (messageEditor.text !== root.feedback.message)
                messageEditor.text = root.feedback.message
            if (emailField.text !== root.feedback.email)
                emailField.text = root.feedback.email
        }
    }
}
