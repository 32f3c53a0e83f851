// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// Breaks: the break settings, the heads-up before a break and, once a break has ended, the
// counters.
ColumnLayout {
    id: root

    required property SettingsModel settings
    required property BreakStatisticsModel statistics

    spacing: Theme.spacing + 4

    FormSection {
        title: "Break Timer"
        ToggleRow {
            objectName: "breakReminders"
            text: "Enable break reminders"
            checked: root.settings.breakTimerEnabled
            onToggled: (checked) => root.settings.breakTimerEnabled = checked
        }
        OptionPicker {
            objectName: "interval"
            visible: root.settings.breakTimerEnabled
            text: "Interval"
            options: [
                { text: "15 minutes", value: 15 }, { text: "20 minutes", value: 20 },
                { text: "25 minutes", value: 25 }, { text: "30 minutes", value: 30 },
                { text: "45 minutes", value: 45 }, { text: "60 minutes", value: 60 },
            ]
            currentValue: root.settings.breakIntervalMinutes
            // A hand-edited value shows as the timer uses it, within a minute and a day.
            currentText: Formatter.minutes(Math.max(1, Math.min(1440, root.settings.breakIntervalMinutes)))
            onChosen: (value) => root.settings.breakIntervalMinutes = value
        }
        OptionPicker {
            objectName: "duration"
            visible: root.settings.breakTimerEnabled
            text: "Break duration"
            options: [
                { text: "10 seconds", value: 10 }, { text: "20 seconds", value: 20 },
                { text: "30 seconds", value: 30 }, { text: "60 seconds", value: 60 },
            ]
            currentValue: root.settings.breakDurationSeconds
            // Likewise within a second and an hour.
            currentText: Formatter.seconds(Math.max(1, Math.min(3600, root.settings.breakDurationSeconds)))
            onChosen: (value) => root.settings.breakDurationSeconds = value
        }
        ToggleRow {
            objectName: "headsUp"
            visible: root.settings.breakTimerEnabled
            text: "Notify before a break"
            checked: root.settings.breakHeadsUpEnabled
            onToggled: (checked) => root.settings.breakHeadsUpEnabled = checked
        }
        OptionPicker {
            id: headsUpPicker
            objectName: "headsUpSeconds"
            visible: root.settings.breakTimerEnabled && root.settings.breakHeadsUpEnabled
            text: "Notify"
            options: [
                { text: "10 seconds before", value: 10 }, { text: "30 seconds before", value: 30 },
                { text: "1 minute before", value: 60 }, { text: "2 minutes before", value: 120 },
            ]
            currentValue: root.settings.breakHeadsUpSeconds
            // A hand-edited value shows as the heads-up uses it, within 5 seconds and 10 minutes.
            currentText: headsUpPicker.currentIndex >= 0
                ? headsUpPicker.options[headsUpPicker.currentIndex].text
                : Formatter.seconds(Math.max(5, Math.min(600, root.settings.breakHeadsUpSeconds))) + " before"
            onChosen: (value) => root.settings.breakHeadsUpSeconds = value
        }
        Caption {
            visible: root.settings.breakTimerEnabled && root.settings.breakHeadsUpEnabled
            text: "A notification with Skip and Snooze comes before the screen is covered."
        }
    }

    FormSection {
        title: "Smart Features"
        ToggleRow {
            objectName: "suspendDuringMeetings"
            text: "Suspend during meetings"
            checked: root.settings.suspendDuringMeetings
            onToggled: (checked) => root.settings.suspendDuringMeetings = checked
        }
        Caption {
            text: "Automatically pauses break reminders when Zoom, Google Meet, or Teams is active."
        }
    }

    FormSection {
        objectName: "statisticsSection"
        visible: root.statistics.totalBreaks >= 1
        title: "Statistics"
        ValueRow {
            objectName: "completed"
            text: "Breaks completed"
            value: root.statistics.completedBreaks
        }
        ValueRow {
            objectName: "skipped"
            text: "Breaks skipped"
            value: root.statistics.skippedBreaks
        }
        ValueRow {
            objectName: "completionRate"
            text: "Completion rate"
            value: root.statistics.completionRate
        }
    }
}
