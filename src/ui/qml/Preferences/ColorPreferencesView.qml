// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// Colour: automatic day and night temperatures (with the location switch) or a manual warmth;
// only a notice while grayscale is on, and a notice above them while the desktop sets the warmth.
// On a desktop with a night-light schedule of its own (Plasma), a switch lets Quilo take that
// schedule over.
ColumnLayout {
    id: root

    required property SettingsModel settings

    spacing: Theme.spacing + 4

    NoticeSection {
        objectName: "grayscaleNotice"
        visible: root.settings.grayscaleEnabled
        text: "Color settings are disabled while Grayscale mode is active."
    }

    // The desktop's own night mode sets the warmth now: the settings below keep their values
    // and take effect again once it is off.
    NoticeSection {
        objectName: "desktopWarmthNotice"
        visible: !root.settings.grayscaleEnabled && Desktop.warmthNote !== ""
        text: Desktop.warmthNote
    }

    FormSection {
        objectName: "colorTemperatureSection"
        visible: !root.settings.grayscaleEnabled
        title: "Color Temperature"

        ToggleRow {
            objectName: "takeOverDesktopSchedule"
            visible: root.settings.desktopScheduleName.length > 0
            text: "Let Quilo take over " + root.settings.desktopScheduleName + "'s schedule"
            checked: root.settings.takeOverDesktopSchedule
            onToggled: (checked) => root.settings.takeOverDesktopSchedule = checked
        }
        Caption {
            objectName: "takeOverDesktopScheduleCaption"
            visible: root.settings.desktopScheduleName.length > 0
            text: root.settings.takeOverDesktopSchedule
                  ? "While " + root.settings.desktopScheduleName + "'s Night Light schedule is on, Quilo sets the color temperature instead."
                  : "While " + root.settings.desktopScheduleName + "'s Night Light schedule is on, Quilo leaves the color temperature to it."
        }
        ToggleRow {
            objectName: "autoWarmth"
            enabled: Desktop.warmthNote === ""
            text: "Auto-adjust based on time"
            checked: root.settings.autoWarmthEnabled
            onToggled: (checked) => root.settings.autoWarmthEnabled = checked
        }
        ColumnLayout {
            Layout.fillHeight: false
            objectName: "automaticWarmth"
            enabled: Desktop.warmthNote === ""
            visible: root.settings.autoWarmthEnabled
            Layout.fillWidth: true
            spacing: 8

            Caption {
                text: "Quilo transitions smoothly between your day and night temperatures at sunrise and sunset."
            }
            ToggleRow {
                objectName: "useLocation"
                indent: 20
                text: "Use my location"
                checked: root.settings.locationEnabled
                onToggled: (checked) => root.settings.locationEnabled = checked
            }
            Caption {
                objectName: "locationStatus"
                indent: 20
                text: root.settings.locationEnabled ? "Using your location for accurate sunrise/sunset times."
                                                    : "Using default times (6:30 AM / 6:30 PM)."
            }
            LabelledSlider {
                objectName: "day"
                title: "Day"
                valueText: Formatter.temperatureLabel(root.settings.colorTemperatureDay)
                value: root.settings.colorTemperatureDay
                from: 2700
                to: 6500
                onMoved: (value) => root.settings.colorTemperatureDay = Formatter.truncated(value)
            }
            LabelledSlider {
                objectName: "night"
                title: "Night"
                valueText: Formatter.temperatureLabel(root.settings.colorTemperatureNight)
                value: root.settings.colorTemperatureNight
                from: 2700
                to: 6500
                onMoved: (value) => root.settings.colorTemperatureNight = Formatter.truncated(value)
            }
        }
    }

    FormSection {
        objectName: "manualWarmthSection"
        visible: !root.settings.grayscaleEnabled && !root.settings.autoWarmthEnabled
        enabled: Desktop.warmthNote === ""
        title: "Manual Warmth"
        LabelledSlider {
            objectName: "warmth"
            title: "Warmth"
            valueText: root.settings.warmthDescription
            value: root.settings.warmthLevel
            from: 0
            to: 1
            onMoved: (value) => root.settings.warmthLevel = value
        }
    }
}
