// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// The popover's quick controls, 300 points wide with a 16-point margin; the height follows the
// content. Colours, fonts and spacings come from the theme. Every control writes straight into the settings; the services watching them do
// the work. Built anew at every opening.
Rectangle {
    id: root

    required property SettingsModel settings
    required property BreakTimerModel breakTimer
    required property PopoverModel popover

    // 1 while the warmth section is open, 0 while grayscale collapses it; animated.
    property real warmthExpansion: root.settings.grayscaleEnabled ? 0 : 1

    width: 300
    implicitWidth: 300
    implicitHeight: content.implicitHeight + 2 * Theme.margin
    color: Theme.window

    Behavior on warmthExpansion {
        NumberAnimation {
            duration: 200
            // The standard ease-in-out curve.
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    ColumnLayout {
        id: content
        x: Theme.margin
        y: Theme.margin
        width: root.width - 2 * Theme.margin
        spacing: Theme.spacing

        // Brightness
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.rowSpacing

            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: "Brightness"
                    font.pixelSize: Theme.bodySize
                    color: Theme.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Brightness"
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "brightnessPercent"
                    text: Formatter.percent(root.settings.unifiedBrightness)
                    font.pixelSize: Theme.bodySize
                    color: Theme.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            CustomSlider {
                objectName: "brightnessSlider"
                Layout.fillWidth: true
                value: root.settings.unifiedBrightness
                from: 0
                to: 1
                accentColor: Theme.accent
                Accessible.name: "Brightness"
                onMoved: (value) => root.settings.unifiedBrightness = value
            }
            // A desktop that drives the brightness itself sets how dark the screens can go.
            Text {
                objectName: "brightnessNote"
                visible: Desktop.brightnessNote !== ""
                Layout.fillWidth: true
                text: Desktop.brightnessNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.smallSize
                color: Theme.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // Warmth: collapses to nothing while grayscale is on.
        Item {
            id: warmthSection
            objectName: "warmthSection"
            Layout.fillWidth: true
            Layout.preferredHeight: warmthColumn.implicitHeight * root.warmthExpansion
            Layout.maximumHeight: warmthColumn.implicitHeight * root.warmthExpansion
            implicitHeight: warmthColumn.implicitHeight * root.warmthExpansion
            opacity: root.warmthExpansion
            clip: true

            ColumnLayout {
                id: warmthColumn
                width: warmthSection.width
                spacing: Theme.rowSpacing

                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: "Warmth"
                        font.pixelSize: Theme.bodySize
                        color: Theme.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Warmth"
                    }
                    Item { Layout.fillWidth: true }
                    SegmentedPicker {
                        objectName: "warmthModePicker"
                        enabled: Desktop.warmthNote === ""
                        Layout.preferredWidth: 120
                        firstText: "Auto"
                        secondText: "Manual"
                        firstSelected: root.settings.autoWarmthEnabled
                        onChosen: (first) => root.settings.setAutoWarmthEnabledLater(first)
                    }
                }
                // The desktop's own night mode sets the warmth now; Quilo's would change nothing.
                Text {
                    objectName: "warmthNote"
                    visible: Desktop.warmthNote !== ""
                    Layout.fillWidth: true
                    text: Desktop.warmthNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.smallSize
                    color: Theme.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "adjustsWithSunsetLabel"
                    visible: root.settings.autoWarmthEnabled && Desktop.warmthNote === ""
                    text: "Adjusts with sunset"
                    font.pixelSize: Theme.smallSize
                    color: Theme.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Adjusts with sunset"
                }
                WarmthSlider {
                    objectName: "warmthSlider"
                    visible: !root.settings.autoWarmthEnabled
                    enabled: Desktop.warmthNote === ""
                    Layout.fillWidth: true
                    value: root.settings.warmthLevel
                    onMoved: (value) => root.settings.warmthLevel = value
                }
            }
        }

        // Present only while the warmth section is, so two dividers never meet.
        SectionDivider {
            objectName: "warmthDivider"
            Layout.fillWidth: true
            visible: !root.settings.grayscaleEnabled
        }

        // Eye Relief
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: Theme.tightSpacing
                Text {
                    text: "Eye Relief"
                    enabled: root.popover.grayscaleAvailable
                    font.pixelSize: Theme.bodySize
                    color: enabled ? Theme.text : Theme.disabledText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Eye Relief"
                }
                // Where the session has no colour matrix the switch could only pretend: say so, and why.
                Text {
                    objectName: "eyeReliefCaption"
                    Layout.fillWidth: true
                    text: root.popover.grayscaleAvailable ? "Reduces eye strain"
                                                          : Desktop.eyeReliefNote !== "" ? Desktop.eyeReliefNote
                                                          : "Unavailable: this display driver has no color matrix"
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item { Layout.fillWidth: true }
            SettingSwitch {
                objectName: "grayscaleToggle"
                Layout.alignment: Qt.AlignTop
                Accessible.name: "Grayscale"
                enabled: root.popover.grayscaleAvailable
                checked: root.settings.grayscaleEnabled
                onClicked: root.settings.grayscaleEnabled = !root.settings.grayscaleEnabled
            }
        }

        // Break timer
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: Theme.tightSpacing
                Text {
                    text: "Break Timer"
                    font.pixelSize: Theme.bodySize
                    color: Theme.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Break Timer"
                }
                Text {
                    objectName: "breakStatusLabel"
                    visible: root.settings.breakTimerEnabled
                    text: root.breakTimer.statusText
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item { Layout.fillWidth: true }
            SettingSwitch {
                objectName: "breakTimerToggle"
                Layout.alignment: Qt.AlignTop
                Accessible.name: "Break Timer"
                checked: root.settings.breakTimerEnabled
                onClicked: root.settings.breakTimerEnabled = !root.settings.breakTimerEnabled
            }
        }

        SectionDivider {
            Layout.fillWidth: true
        }

        MenuButton {
            objectName: "preferencesButton"
            symbol: "gear"
            text: "Preferences"
            onClicked: root.popover.showPreferences()
        }

        MenuButton {
            objectName: "checkForUpdatesButton"
            symbol: "arrow.triangle.2.circlepath"
            text: "Check for Updates"
            enabled: root.popover.canCheckForUpdates
            onClicked: root.popover.checkForUpdates()
        }

        RowLayout {
            MenuButton {
                objectName: "quitButton"
                symbol: "power"
                text: "Quit Quilo"
                onClicked: root.popover.quit()
            }
        }
    }
}
