// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Quilo
import QuiloTest

// The preferences window's content: the tab bar, and what each tab shows and writes.
TestCase {
    id: testCase
    name: "Preferences"
    width: 520
    height: 900
    visible: true
    when: windowShown

    Component {
        id: preferencesComponent
        PreferencesView {
            width: 500
            height: 880
        }
    }

    function makeView() {
        const view = createTemporaryObject(preferencesComponent, testCase, {
            settings: Fixture.settings, launchAtLogin: Fixture.launchAtLogin, statistics: Fixture.statistics,
                about: Fixture.about, updates: Fixture.updates, feedback: Fixture.feedback
        })
        verify(view !== null)
        return view
    }

    function item(parent, name) {
        const found = findChild(parent, name)
        verify(found !== null, name)
        return found
    }

    function visibleTexts(parentItem, found) {
        for (let i = 0; i < parentItem.children.length; ++i) {
            const child = parentItem.children[i]
            if (!child.visible)
                continue
            if (child.text !== undefined && child.font !== undefined && child.text.length > 0)
                found.push(child.text)
            visibleTexts(child, found)
        }
        return found
    }

    function openTab(view, name) {
        mouseClick(item(view, "tab_" + name))
        compare(view.currentTab, name)
        return item(view, name + "Page")
    }

    function init() {
        Fixture.reset()
    }

    function test_sixTabsInOrderOpeningOnGeneral() {
        const view = makeView()
        const bar = item(view, "tabBar")
        const titles = []
        for (let i = 0; i < bar.children.length; ++i) {
            const tab = bar.children[i]
            if (tab.objectName.startsWith("tab_"))
                titles.push(tab.Accessible.name)
        }
        compare(titles, ["General", "Brightness", "Color", "Breaks", "Feedback", "About"])
        compare(view.currentTab, "general")
        verify(item(view, "generalPage").visible)
        verify(!item(view, "aboutPage").visible)
        compare(view.implicitWidth, 500)
        compare(view.implicitHeight, 450)
    }

    function test_tabsAnswerTheKeyboard() {
        const view = makeView()
        const general = item(view, "tab_general")
        general.forceActiveFocus()
        keyClick(Qt.Key_Right)
        compare(view.currentTab, "brightness")
        item(view, "tab_about").forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(view.currentTab, "about")
    }

    function test_launchAtLoginFollowsTheService() {
        const view = makeView()
        const toggle = item(view, "launchAtLoginSwitch")
        verify(!toggle.checked)
        mouseClick(toggle)
        verify(toggle.checked)
        verify(Fixture.loginItemRegistered())

        // The system refuses: the switch goes back to what the service says.
        Fixture.setLoginItemsFail(true)
        mouseClick(toggle)
        verify(toggle.checked, "a refused removal leaves it on")
        Fixture.setLoginItemsFail(false)
        mouseClick(toggle)
        verify(!toggle.checked)
        Fixture.setLoginItemsFail(true)
        mouseClick(toggle)
        verify(!toggle.checked, "a refused registration leaves it off")
        verify(!Fixture.loginItemRegistered())
    }

    function test_menuBarIconButtons() {
        const view = makeView()
        const eye = item(view, "menuBarIcon_eye")
        const leaf = item(view, "menuBarIcon_leaf")
        verify(eye.selected)
        compare(item(eye, "frame").border.width, 2)
        compare(item(leaf, "frame").border.width, 1)
        compare(item(leaf, "frame").color, Qt.rgba(0, 0, 0, 0))

        mouseClick(leaf)
        compare(Fixture.settings.menuBarIcon, "leaf")
        verify(leaf.selected && !eye.selected)
        mouseClick(leaf)
        compare(Fixture.settings.menuBarIcon, "leaf")

        // Reset acts at once, without asking.
        mouseClick(item(view, "eyeReliefSwitch"))
        compare(Fixture.settings.grayscaleEnabled, true)
        mouseClick(item(view, "resetButton"))
        compare(Fixture.settings.menuBarIcon, "eye")
        compare(Fixture.settings.grayscaleEnabled, false)
        verify(eye.selected)
        verify(!item(view, "eyeReliefSwitch").checked)
    }

    function test_generalTexts() {
        const view = makeView()
        const texts = visibleTexts(item(view, "generalPage"), [])
        for (const expected of ["Startup", "Launch at login", "Menu Bar Icon", "Eye Relief", "Eye Relief mode",
                                "Switches your display to black & white, reducing eye strain and making apps less appealing.",
                                "Reset", "Reset to Defaults"])
            verify(texts.indexOf(expected) >= 0, expected)
    }

    function test_brightnessPercent_data() {
        return [
            { tag: "1.0", value: 1.0, text: "100%" },
            { tag: "0.004", value: 0.004, text: "0%" },
            { tag: "0.559", value: 0.559, text: "55%" },
            { tag: "hand-edited 1.4", value: 1.4, text: "100%" },
            { tag: "hand-edited -0.2", value: -0.2, text: "0%" },
        ]
    }
    function test_brightnessPercent(data) {
        const view = makeView()
        const page = openTab(view, "brightness")
        Fixture.storeRaw("unifiedBrightness", data.value)
        compare(item(page, "brightnessValue").text, data.text)
        compare(Fixture.settings.unifiedBrightness, data.value, "shown clamped, stored as it was")
    }

    function test_brightnessTabSaysWhatTheDesktopKeeps() {
        const plain = openTab(makeView(), "brightness")
        verify(!item(plain, "desktopBrightnessNotice").visible)
        verify(item(plain, "howItWorks").visible)
        Fixture.setDesktopNotes("Plasma sets the brightness here: below 50%, the screens stay at its lowest level", "", "")
        const page = openTab(makeView(), "brightness")
        const notice = item(page, "desktopBrightnessNotice")
        verify(notice.visible)
        verify(!item(page, "howItWorks").visible, "no software dimming to describe")
        verify(visibleTexts(notice, []).indexOf(
                   "Plasma sets the brightness here: below 50%, the screens stay at its lowest level") >= 0)
    }

    function test_brightnessTabWrites() {
        const view = makeView()
        const page = openTab(view, "brightness")
        const texts = visibleTexts(page, [])
        for (const expected of ["How It Works", "On your built-in display:", "100% → 50%: Adjusts hardware brightness",
                                "49% → 0%: Dims further using a software overlay", "On external monitors:",
                                "100% → 0%: Dims using a software overlay", "Current Level", "Brightness", "Safety",
                                "Allow completely black screen",
                                "When off, a faint glow is kept at minimum so the screen is never fully dark."])
            verify(texts.indexOf(expected) >= 0, expected)
        mouseClick(item(page, "allowFullBlackSwitch"))
        compare(Fixture.settings.allowFullBlack, true)
        const slider = item(page, "brightnessSlider")
        mouseDrag(slider, 2, slider.height / 2, slider.width / 2, 0)
        verify(Math.abs(Fixture.settings.unifiedBrightness - 0.5) < 0.05, Fixture.settings.unifiedBrightness)
    }

    function test_colorTabSections() {
        const view = makeView()
        const page = openTab(view, "color")
        Fixture.settings.autoWarmthEnabled = true
        verify(item(page, "automaticWarmth").visible)
        verify(!item(page, "manualWarmthSection").visible)
        compare(item(page, "locationStatus").text, "Using default times (6:30 AM / 6:30 PM).")
        mouseClick(item(page, "useLocationSwitch"))
        compare(Fixture.settings.locationEnabled, true)
        compare(item(page, "locationStatus").text, "Using your location for accurate sunrise/sunset times.")

        mouseClick(item(page, "autoWarmthSwitch"))
        compare(Fixture.settings.autoWarmthEnabled, false)
        verify(!item(page, "automaticWarmth").visible)
        verify(item(page, "manualWarmthSection").visible)
        compare(item(page, "warmthValue").text, "Neutral")

        // Grayscale on: only the notice, also with automatic warmth.
        Fixture.settings.autoWarmthEnabled = true
        Fixture.setGrayscale(true)
        verify(item(page, "grayscaleNotice").visible)
        verify(!item(page, "colorTemperatureSection").visible)
        verify(!item(page, "manualWarmthSection").visible)
        compare(visibleTexts(page, []), ["Color settings are disabled while Grayscale mode is active."])
    }

    function test_desktopScheduleSwitchOnlyWhereTheDesktopHasOne() {
        let page = openTab(makeView(), "color")
        verify(!item(page, "takeOverDesktopSchedule").visible)
        verify(!item(page, "takeOverDesktopScheduleCaption").visible)

        Fixture.setDesktopScheduleName("Plasma")
        page = openTab(makeView(), "color")
        verify(item(page, "takeOverDesktopSchedule").visible)
        compare(item(page, "takeOverDesktopSchedule").text, "Let Quilo take over Plasma's schedule")
        compare(item(page, "takeOverDesktopScheduleCaption").text,
                "While Plasma's Night Light schedule is on, Quilo leaves the color temperature to it.")
        mouseClick(item(page, "takeOverDesktopScheduleSwitch"))
        compare(Fixture.settings.takeOverDesktopSchedule, true)
        compare(item(page, "takeOverDesktopScheduleCaption").text,
                "While Plasma's Night Light schedule is on, Quilo sets the color temperature instead.")
        // Also with manual warmth; never while grayscale hides the colour settings.
        Fixture.settings.autoWarmthEnabled = false
        verify(item(page, "takeOverDesktopSchedule").visible)
        Fixture.setGrayscale(true)
        verify(!item(page, "colorTemperatureSection").visible)
    }

    function test_colorTabSaysWhileTheDesktopSetsTheWarmth() {
        const view = makeView()
        const page = openTab(view, "color")
        Fixture.settings.autoWarmthEnabled = true
        verify(!item(page, "desktopWarmthNotice").visible)
        Fixture.setDesktopNotes("", "GNOME's Night Light is in charge of warmth", "")
        verify(item(page, "desktopWarmthNotice").visible)
        verify(!item(page, "autoWarmth").enabled)
        verify(!item(page, "automaticWarmth").enabled)
        mouseClick(item(page, "autoWarmthSwitch"))
        compare(Fixture.settings.autoWarmthEnabled, true)
        // The switch that lets Quilo take the desktop's schedule over stays usable.
        Fixture.setDesktopScheduleName("Plasma")
        const kde = openTab(makeView(), "color")
        verify(item(kde, "takeOverDesktopSchedule").enabled)
        mouseClick(item(kde, "takeOverDesktopScheduleSwitch"))
        compare(Fixture.settings.takeOverDesktopSchedule, true)

        // Grayscale says its own notice alone.
        Fixture.setGrayscale(true)
        compare(visibleTexts(page, []), ["Color settings are disabled while Grayscale mode is active."])
    }

    function test_temperatureLabels_data() {
        return [
            { tag: "2999", kelvin: 2999, text: "Candlelight" },
            { tag: "3000", kelvin: 3000, text: "Very warm" },
            { tag: "4800", kelvin: 4800, text: "Slightly warm" },
            { tag: "5800", kelvin: 5800, text: "Neutral" },
        ]
    }
    function test_temperatureLabels(data) {
        const view = makeView()
        const page = openTab(view, "color")
        Fixture.settings.colorTemperatureNight = data.kelvin
        compare(item(page, "nightValue").text, data.text)
    }

    function test_temperatureSliderStoresWholeKelvin() {
        const view = makeView()
        const page = openTab(view, "color")
        const slider = item(page, "daySlider")
        mouseDrag(slider, slider.width - 2, slider.height / 2, -slider.width / 3, 0)
        const day = Fixture.settings.colorTemperatureDay
        verify(day >= 2700 && day < 6500, day)
        compare(day, Math.trunc(day))
    }

    function test_warmthLabels_data() {
        return [
            { tag: "0.329", level: 0.329, text: "Cool" },
            { tag: "0.33", level: 0.33, text: "Neutral" },
            { tag: "0.66", level: 0.66, text: "Warm" },
        ]
    }
    function test_warmthLabels(data) {
        const view = makeView()
        const page = openTab(view, "color")
        Fixture.settings.autoWarmthEnabled = false
        Fixture.settings.warmthLevel = data.level
        compare(item(page, "warmthValue").text, data.text)
    }

    function test_breakPickersFollowTheSwitch() {
        const view = makeView()
        const page = openTab(view, "breaks")
        Fixture.settings.breakTimerEnabled = false
        verify(!item(page, "interval").visible)
        verify(!item(page, "duration").visible)
        mouseClick(item(page, "breakRemindersSwitch"))
        compare(Fixture.settings.breakTimerEnabled, true)
        verify(item(page, "interval").visible)
        verify(item(page, "duration").visible)
        compare(item(item(page, "interval"), "currentChoice").text, "20 minutes")
        compare(item(item(page, "duration"), "currentChoice").text, "20 seconds")
    }

    function test_intervalMenuListsItsOptionsAndWrites() {
        const view = makeView()
        const page = openTab(view, "breaks")
        const picker = item(page, "interval")
        mouseClick(item(picker, "intervalButton"))
        verify(picker.open)
        const menu = item(view, "intervalMenu")
        const texts = []
        for (let i = 0; i < 6; ++i)
            texts.push(item(menu, "option" + i).Accessible.name)
        compare(texts, ["15 minutes", "20 minutes", "25 minutes", "30 minutes", "45 minutes", "60 minutes"])
        mouseClick(item(menu, "option4"))
        verify(!picker.open)
        compare(Fixture.settings.breakIntervalMinutes, 45)

        // The keyboard on the closed button steps through the options.
        item(picker, "intervalButton").forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(Fixture.settings.breakIntervalMinutes, 60)
        keyClick(Qt.Key_Down)
        compare(Fixture.settings.breakIntervalMinutes, 60)

        const duration = item(page, "duration")
        item(duration, "durationButton").forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(duration.open)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        verify(!duration.open)
        compare(Fixture.settings.breakDurationSeconds, 30)
    }

    function test_headsUpRowFollowsItsSwitchAndWrites() {
        const view = makeView()
        const page = openTab(view, "breaks")
        Fixture.settings.breakTimerEnabled = true
        verify(item(page, "headsUp").visible)
        compare(Fixture.settings.breakHeadsUpEnabled, false)
        verify(!item(page, "headsUpSeconds").visible, "off by default, without its picker")
        mouseClick(item(page, "headsUpSwitch"))
        compare(Fixture.settings.breakHeadsUpEnabled, true)
        const picker = item(page, "headsUpSeconds")
        verify(picker.visible)
        compare(item(picker, "currentChoice").text, "30 seconds before")
        item(picker, "headsUpSecondsButton").forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(Fixture.settings.breakHeadsUpSeconds, 60)
        compare(item(picker, "currentChoice").text, "1 minute before")
        // A hand-edited value shows as the heads-up uses it and stays stored as it is.
        Fixture.storeRaw("breakHeadsUpSeconds", 100000)
        compare(item(picker, "currentChoice").text, "600 seconds before")
        compare(Fixture.settings.breakHeadsUpSeconds, 100000)
        Fixture.settings.breakTimerEnabled = false
        verify(!item(page, "headsUp").visible)
        verify(!picker.visible)
    }

    function test_handEditedIntervalShowsWithoutBeingRewritten() {
        const view = makeView()
        const page = openTab(view, "breaks")
        Fixture.storeRaw("breakIntervalMinutes", 17)
        compare(item(item(page, "interval"), "currentChoice").text, "17 minutes")
        Fixture.storeRaw("breakIntervalMinutes", 100000)
        compare(item(item(page, "interval"), "currentChoice").text, "1440 minutes")
        compare(Fixture.settings.breakIntervalMinutes, 100000)
    }

    function test_statistics_data() {
        return [
            { tag: "none yet", completed: 0, skipped: 0, snoozed: 0, shown: false },
            { tag: "one completed", completed: 1, skipped: 0, snoozed: 0, shown: true, rate: "100%" },
            { tag: "two of three", completed: 2, skipped: 1, snoozed: 0, shown: true, rate: "66%" },
            { tag: "snoozed only", completed: 0, skipped: 0, snoozed: 1, shown: true, rate: "0%" },
        ]
    }
    function test_statistics(data) {
        const view = makeView()
        const page = openTab(view, "breaks")
        Fixture.setStatistics(data.completed, data.skipped, data.snoozed)
        const section = item(page, "statisticsSection")
        compare(section.visible, data.shown)
        if (!data.shown)
            return
        compare(item(section, "completedValue").text, String(data.completed))
        compare(item(section, "skippedValue").text, String(data.skipped))
        compare(item(section, "completionRateValue").text, data.rate)
    }

    function test_suspendDuringMeetings() {
        const view = makeView()
        const page = openTab(view, "breaks")
        const texts = visibleTexts(page, [])
        verify(texts.indexOf("Automatically pauses break reminders when Zoom, Google Meet, or Teams is active.") >= 0)
        mouseClick(item(page, "suspendDuringMeetingsSwitch"))
        compare(Fixture.settings.suspendDuringMeetings, false)
    }
    function typeInto(field, text) {
        field.forceActiveFocus()
        field.text = text
    }

    function test_feedbackSendButtonNeedsThreeCharacters_data() {
        return [
            { tag: "two letters in spaces", message: "  \n ab \n\t ", enabled: false },
            { tag: "three letters", message: " abc ", enabled: true },
            { tag: "two emoji with skin tones", message: "👍🏽👍🏽", enabled: false },
            { tag: "empty", message: "", enabled: false },
        ]
    }
    function test_feedbackSendButtonNeedsThreeCharacters(data) {
        const view = makeView()
        const page = openTab(view, "feedback")
        typeInto(item(page, "messageEditor"), data.message)
        compare(item(page, "sendButton").enabled, data.enabled)
        compare(item(page, "messagePlaceholder").visible, data.message.length === 0)
    }

    function test_feedbackFlow() {
        const view = makeView()
        const page = openTab(view, "feedback")
        const texts = visibleTexts(page, [])
        for (const expected of ["Help shape Quilo — share a suggestion, report a bug, or tell us what you think.",
                                "Type", "Suggestion", "Bug report", "Other", "Message", "What's on your mind?",
                                "Email (optional)", "Only if you'd like a reply.", "Send feedback"])
            verify(texts.indexOf(expected) >= 0, expected)

        mouseClick(item(page, "segment_bug"))
        compare(Fixture.feedback.feedbackType, "bug")
        typeInto(item(page, "messageEditor"), "  The slider\nsticks.  ")
        typeInto(item(page, "emailField"), "   ")
        const send = item(page, "sendButton")
        mouseClick(send)
        compare(Fixture.feedbackRequests(), 1)
        compare(JSON.parse(Fixture.lastFeedbackBody()), { message: "The slider\nsticks.", type: "bug" })
        verify(!send.enabled, "no second send while one is in flight")
        verify(send.busy && item(send, "busyIndicator").visible, "the button shows progress")
        mouseClick(send)
        compare(Fixture.feedbackRequests(), 1)

        // Anything but 200 is a failure, and the message stays.
        Fixture.answerFeedback(204)
        compare(item(page, "errorLine").text, "Failed to send. Please try again.")
        verify(item(page, "errorLine").visible)
        compare(item(page, "messageEditor").text, "  The slider\nsticks.  ")
        verify(send.enabled)

        mouseClick(send)
        Fixture.failFeedback("Connection refused")
        compare(item(page, "errorLine").text, "Connection refused")

        typeInto(item(page, "emailField"), " me@example.org ")
        mouseClick(send)
        verify(!item(page, "errorLine").visible, "the error clears when sending again")
        compare(JSON.parse(Fixture.lastFeedbackBody()).email, "me@example.org")
        Fixture.answerFeedback(200)
        verify(item(page, "thanks").visible)
        verify(!send.visible)
        verify(visibleTexts(page, []).indexOf("Thanks for your feedback!") >= 0)

        mouseClick(item(page, "sendAnotherButton"))
        verify(!item(page, "thanks").visible)
        compare(item(page, "messageEditor").text, "")
        verify(item(page, "messagePlaceholder").visible)
        compare(item(page, "emailField").text, " me@example.org ")
        compare(Fixture.feedback.feedbackType, "bug")
    }

    function test_aboutShowsTheVersionAndOpensTheLinks() {
        const view = makeView()
        const page = openTab(view, "about")
        compare(item(page, "versionText").text, "Version 1.4 (27)")
        compare(item(page, "websiteButton").text, "quilo.app")
        compare(item(page, "supportButton").text, "support@quilo.app")
        mouseClick(item(page, "websiteButton"))
        mouseClick(item(page, "supportButton"))
        compare(Fixture.openedUrls(), ["https://quilo.app", "mailto:support@quilo.app"])
        const before = Fixture.updateChecks
        mouseClick(item(page, "checkForUpdatesButton"))
        compare(Fixture.updateChecks, before + 1)
    }

    function test_aboutUpdateSwitches() {
        Fixture.setUpdaterFlags(true, true)
        const view = makeView()
        const page = openTab(view, "about")
        const check = item(page, "autoCheckSwitch")
        const download = item(page, "autoDownloadSwitch")
        verify(check.checked && download.checked, "read when the tab is shown")

        mouseClick(check)
        compare(Fixture.updaterChecks(), false)
        verify(!item(page, "autoDownload").enabled, "downloading waits for checking")
        verify(download.checked, "and keeps its value")
        compare(Fixture.updaterDownloads(), true)

        // Flags changed elsewhere are read again the next time the tab is shown.
        Fixture.setUpdaterFlags(true, false)
        openTab(view, "general")
        openTab(view, "about")
        verify(check.checked && !download.checked)
    }
}
