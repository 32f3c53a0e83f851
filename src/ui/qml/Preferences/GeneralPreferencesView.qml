// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// General: launch at login, the tray icon, Eye Relief and the reset of every setting.
ColumnLayout {
    id: root

    required property SettingsModel settings
    required property LaunchAtLoginModel launchAtLogin

    spacing: Theme.spacing + 4

    FormSection {
        title: "Startup"
        ToggleRow {
            objectName: "launchAtLogin"
            text: "Launch at login"
            // Always the service's word: a refused registration leaves the switch off.
            checked: root.launchAtLogin.enabled
            onToggled: (checked) => root.launchAtLogin.setEnabled(checked)
        }
    }

    FormSection {
        title: "Menu Bar Icon"
        Row {
            objectName: "menuBarIcons"
            spacing: 20

            Repeater {
                model: ["eye", "leaf", "sparkles"]

                delegate: Item {
                    id: iconButton

                    required property string modelData
                    readonly property bool selected: root.settings.menuBarIcon === iconButton.modelData

                    objectName: "menuBarIcon_" + iconButton.modelData
                    width: 40
                    height: 40
                    activeFocusOnTab: true
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: iconButton.modelData
                    Accessible.checkable: true
                    Accessible.checked: iconButton.selected
                    Accessible.focusable: true
                    Accessible.onPressAction: root.settings.menuBarIcon = iconButton.modelData
                    Keys.onSpacePressed: (event) => {
                        event.accepted = true
                        if (!event.isAutoRepeat)
                            root.settings.menuBarIcon = iconButton.modelData
                    }

                    Rectangle {
                        objectName: "frame"
                        anchors.fill: parent
                        radius: 8
                        color: iconButton.selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                                                   : "transparent"
                        border.width: iconButton.selected ? 2 : 1
                        border.color: iconButton.selected ? Theme.accent
                                                          : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.3)
                    }
                    Image {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        sourceSize.width: 18 * Screen.devicePixelRatio
                        sourceSize.height: 18 * Screen.devicePixelRatio
                        source: Theme.symbol(iconButton.modelData, Theme.text)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.settings.menuBarIcon = iconButton.modelData
                    }
                    FocusIndicator {
                        radius: 10
                    }
                }
            }
        }
    }

    FormSection {
        title: "Eye Relief"
        RowLayout {
            Layout.fillHeight: false
            Layout.fillWidth: true
            spacing: 8
            Image {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                sourceSize.width: 20 * Screen.devicePixelRatio
                sourceSize.height: 20 * Screen.devicePixelRatio
                source: Theme.symbol("circle.lefthalf.filled", Theme.secondaryText)
                Accessible.ignored: true
            }
            ToggleRow {
                objectName: "eyeRelief"
                text: "Eye Relief mode"
                checked: root.settings.grayscaleEnabled
                onToggled: (checked) => root.settings.grayscaleEnabled = checked
            }
        }
        Caption {
            text: "Switches your display to black & white, reducing eye strain and making apps less appealing."
        }
    }

    FormSection {
        title: "Reset"
        FormButton {
            objectName: "resetButton"
            text: "Reset to Defaults"
            textColor: Theme.destructive
            // At once, without asking: every setting is easy to set again.
            onClicked: root.settings.resetToDefaults()
        }
    }
}
