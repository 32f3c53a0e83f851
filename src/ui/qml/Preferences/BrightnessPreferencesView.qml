// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// Brightness: how the extended dimming works, the brightness slider and the full-black switch;
// where the desktop drives the brightness itself and sets how dark it goes, a notice saying so
// in place of how the dimming works.
ColumnLayout {
    id: root

    required property SettingsModel settings

    spacing: Theme.spacing + 4

    NoticeSection {
        objectName: "desktopBrightnessNotice"
        visible: Desktop.brightnessNote !== ""
        text: Desktop.brightnessNote
    }

    // It describes the software dimming below the hardware, which a desktop that drives the
    // brightness itself does not let happen: the notice above says what holds there instead.
    FormSection {
        objectName: "howItWorks"
        visible: Desktop.brightnessNote === ""
        title: "How It Works"
        ColumnLayout {
            Layout.fillHeight: false
            Layout.fillWidth: true
            spacing: 8

            Caption {
                text: "Quilo extends your brightness range beyond what your system allows. The setting applies to all your displays at once."
            }
            ColumnLayout {
                Layout.fillHeight: false
                Layout.fillWidth: true
                spacing: 4
                Caption {
                    text: "On your built-in display:"
                    color: Theme.text
                    font.weight: Font.Medium
                }
                Caption { text: "100% → 50%: Adjusts hardware brightness" }
                Caption { text: "49% → 0%: Dims further using a software overlay" }
            }
            ColumnLayout {
                Layout.fillHeight: false
                Layout.fillWidth: true
                spacing: 4
                Caption {
                    text: "On external monitors:"
                    color: Theme.text
                    font.weight: Font.Medium
                }
                Caption { text: "100% → 0%: Dims using a software overlay" }
            }
        }
    }

    FormSection {
        title: "Current Level"
        LabelledSlider {
            objectName: "brightness"
            title: "Brightness"
            // A hand-edited value outside 0…1 shows as the end it lies beyond.
            valueText: Formatter.percent(Math.max(0, Math.min(1, root.settings.unifiedBrightness)))
            value: root.settings.unifiedBrightness
            from: 0
            to: 1
            onMoved: (value) => root.settings.unifiedBrightness = value
        }
    }

    FormSection {
        title: "Safety"
        ToggleRow {
            objectName: "allowFullBlack"
            text: "Allow completely black screen"
            checked: root.settings.allowFullBlack
            onToggled: (checked) => root.settings.allowFullBlack = checked
        }
        Caption {
            text: "When off, a faint glow is kept at minimum so the screen is never fully dark."
        }
    }
}
