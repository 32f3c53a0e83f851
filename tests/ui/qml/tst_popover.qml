// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Quilo
import QuiloTest

TestCase {
    id: testCase
    name: "Popover"
    width: 400
    height: 600
    visible: true
    when: windowShown

    Component {
        id: popoverComponent
        PopoverContentView {}
    }

    function makePopover() {
        const view = createTemporaryObject(popoverComponent, testCase, {
            settings: Fixture.settings, breakTimer: Fixture.breakTimer, popover: Fixture.popover
        })
        verify(view !== null)
        return view
    }

    function item(view, name) {
        const found = findChild(view, name)
        verify(found !== null, name)
        return found
    }

    function init() {
        Fixture.reset()
    }

    function test_size() {
        const view = makePopover()
        compare(view.width, 300)
        verify(view.height > 200)
    }

    function test_brightnessPercent_data() {
        return [
            { tag: "0.505", value: 0.505, text: "50%" },
            { tag: "0.999", value: 0.999, text: "99%" },
            { tag: "1.0", value: 1.0, text: "100%" },
            { tag: "0", value: 0, text: "0%" },
        ]
    }
    function test_brightnessPercent(data) {
        const view = makePopover()
        Fixture.setBrightness(data.value)
        compare(item(view, "brightnessPercent").text, data.text)
    }

    function test_grayscaleCollapsesTheWarmthSectionAndItsDivider() {
        const view = makePopover()
        const section = item(view, "warmthSection")
        const divider = item(view, "warmthDivider")
        verify(section.height > 0)
        verify(divider.visible)

        Fixture.setGrayscale(true)
        verify(!divider.visible)
        tryCompare(section, "height", 0)
        tryCompare(section, "opacity", 0)
        verify(section.clip)

        Fixture.setGrayscale(false)
        verify(divider.visible)
        tryVerify(() => section.height > 0 && section.opacity === 1)
    }

    function test_autoWarmthShowsTheCaptionAndManualTheSliderOneTurnLater() {
        const view = makePopover()
        Fixture.settings.autoWarmthEnabled = true
        verify(item(view, "adjustsWithSunsetLabel").visible)
        verify(!item(view, "warmthSlider").visible)

        const manual = item(item(view, "warmthModePicker"), "secondSegment")
        mouseClick(manual)
        // The picker's write is deferred: not during the click, but on the next turn.
        tryCompare(Fixture.settings, "autoWarmthEnabled", false)
        verify(!item(view, "adjustsWithSunsetLabel").visible)
        verify(item(view, "warmthSlider").visible)
    }

    function test_statusLine_data() {
        return [
            { tag: "counting 59.9", set: () => Fixture.setCounting(59.9), text: "59s left" },
            { tag: "counting 60", set: () => Fixture.setCounting(60), text: "1m left" },
            { tag: "counting 1200", set: () => Fixture.setCounting(1200), text: "20m left" },
            { tag: "active", set: () => Fixture.setActive(12), text: "Break: 12s" },
            { tag: "meeting", set: () => Fixture.setPausedForMeeting(), text: "In meeting" },
            { tag: "paused", set: () => Fixture.setPausedByUser(), text: "Paused" },
            { tag: "snoozed, due", set: () => Fixture.setSnoozed(), text: "Snoozed" },
            { tag: "snoozed 5 min", set: () => Fixture.setSnoozedFor(299.5), text: "Snoozed, 4m left" },
            { tag: "snoozed 30 s", set: () => Fixture.setSnoozedFor(30.5), text: "Snoozed, 30s left" },
            { tag: "idle", set: () => Fixture.setIdle(), text: "Off" },
        ]
    }
    function test_statusLine(data) {
        const view = makePopover()
        Fixture.settings.breakTimerEnabled = true
        data.set()
        const line = item(view, "breakStatusLabel")
        verify(line.visible)
        compare(line.text, data.text)
    }

    function test_snoozedStatusCountsDownWithoutAPublication() {
        const view = makePopover()
        Fixture.settings.breakTimerEnabled = true
        Fixture.setSnoozedFor(2.5)
        const line = item(view, "breakStatusLabel")
        compare(line.text, "Snoozed, 2s left")
        tryCompare(line, "text", "Snoozed, 1s left", 3000)
    }

    function test_statusLineHiddenWhileTheTimerIsOff() {
        const view = makePopover()
        Fixture.settings.breakTimerEnabled = false
        Fixture.setCounting(300)
        verify(!item(view, "breakStatusLabel").visible)
        Fixture.setActive(5)
        verify(!item(view, "breakStatusLabel").visible)
    }

    function test_togglesWriteTheSettingsAndFollowChangesFromElsewhere() {
        const view = makePopover()
        const grayscale = item(view, "grayscaleToggle")
        const breakTimer = item(view, "breakTimerToggle")
        compare(grayscale.Accessible.name, "Grayscale")
        compare(breakTimer.Accessible.name, "Break Timer")

        mouseClick(grayscale)
        compare(Fixture.settings.grayscaleEnabled, true)
        verify(grayscale.checked)
        Fixture.setGrayscale(false)
        verify(!grayscale.checked, "the switch follows a change made elsewhere")
        mouseClick(grayscale)
        verify(grayscale.checked, "and still after a click")

        const before = Fixture.settings.breakTimerEnabled
        mouseClick(breakTimer)
        compare(Fixture.settings.breakTimerEnabled, !before)
    }

    function test_eyeReliefWithoutAColorMatrixIsDisabledAndSaysWhy() {
        Fixture.setGrayscaleAvailable(false)
        const view = makePopover()
        const toggle = item(view, "grayscaleToggle")
        verify(!toggle.enabled)
        compare(item(view, "eyeReliefCaption").text, "Unavailable: this display driver has no color matrix")
        mouseClick(toggle)
        compare(Fixture.settings.grayscaleEnabled, false)

        Fixture.setGrayscaleAvailable(true)
        const available = makePopover()
        verify(item(available, "grayscaleToggle").enabled)
        compare(item(available, "eyeReliefCaption").text, "Reduces eye strain")
    }

    function test_whatTheDesktopKeepsIsSaidWhereItsControlsAre() {
        const view = makePopover()
        verify(!item(view, "brightnessNote").visible)
        verify(!item(view, "warmthNote").visible)
        Fixture.settings.autoWarmthEnabled = false
        const slider = item(view, "warmthSlider")
        verify(slider.enabled)

        // GNOME's Night Light switches on while the popover is open.
        Fixture.setDesktopNotes("", "GNOME's Night Light is in charge of warmth",
                                "Unavailable: GNOME gives programs no color matrix on Wayland")
        verify(item(view, "warmthNote").visible)
        compare(item(view, "warmthNote").text, "GNOME's Night Light is in charge of warmth")
        verify(!slider.enabled)
        verify(!item(view, "warmthModePicker").enabled)
        const before = Fixture.settings.warmthLevel
        mouseClick(slider, slider.width * 0.9, slider.height / 2)
        compare(Fixture.settings.warmthLevel, before)

        // The desktop's reason replaces the display driver's where Eye Relief cannot work.
        Fixture.setGrayscaleAvailable(false)
        const unavailable = makePopover()
        compare(item(unavailable, "eyeReliefCaption").text, "Unavailable: GNOME gives programs no color matrix on Wayland")

        Fixture.setDesktopNotes("Plasma sets the brightness", "", "")
        verify(item(unavailable, "brightnessNote").visible)
        verify(!item(unavailable, "warmthNote").visible)
        verify(item(unavailable, "warmthSlider").enabled)
        compare(item(unavailable, "eyeReliefCaption").text, "Unavailable: this display driver has no color matrix")
    }

    function test_checkForUpdatesFollowsTheUpdater() {
        Fixture.setCanCheckForUpdates(false)
        const view = makePopover()
        const button = item(view, "checkForUpdatesButton")
        verify(!button.enabled)
        mouseClick(button)
        compare(Fixture.updateChecks, 0)

        Fixture.setCanCheckForUpdates(true)
        verify(button.enabled)
        mouseClick(button)
        compare(Fixture.updateChecks, 1)
    }

    function test_menuButtons() {
        const view = makePopover()
        mouseClick(item(view, "preferencesButton"))
        compare(Fixture.preferencesRequests, 1)
        mouseClick(item(view, "quitButton"))
        compare(Fixture.quitRequests, 1)
        compare(item(view, "quitButton").text, "Quit Quilo")
        compare(item(view, "preferencesButton").text, "Preferences")
    }

    function test_brightnessSliderMapsThePointerOverTheFullWidth() {
        const view = makePopover()
        const slider = item(view, "brightnessSlider")
        const w = slider.width
        Fixture.setBrightness(0.5)

        // A click without a drag changes nothing.
        mouseClick(slider, w * 0.9, 8)
        compare(Fixture.settings.unifiedBrightness, 0.5)

        // A drag: pointer x / width, from the first move of 10 points on.
        mousePress(slider, w * 0.5, 8)
        mouseMove(slider, w * 0.5 + 5, 8, -1, Qt.LeftButton)
        compare(Fixture.settings.unifiedBrightness, 0.5)
        const x = Math.round(w * 0.25)
        mouseMove(slider, x, 8, -1, Qt.LeftButton)
        fuzzyCompare(Fixture.settings.unifiedBrightness, x / w, 1e-9)
        // Past either end: pinned to the range.
        mouseMove(slider, w + 40, 8, -1, Qt.LeftButton)
        compare(Fixture.settings.unifiedBrightness, 1)
        mouseMove(slider, -40, 8, -1, Qt.LeftButton)
        compare(Fixture.settings.unifiedBrightness, 0)
        mouseRelease(slider, -40, 8)

        // The thumb stays inside: drawn over width − 16.
        Fixture.setBrightness(1)
        compare(findChild(slider, "thumb").x, w - 16)
        compare(findChild(slider, "filled").width, w)
    }

    function test_warmthSlider() {
        const view = makePopover()
        Fixture.settings.autoWarmthEnabled = false
        Fixture.settings.warmthLevel = 0.5
        const slider = item(view, "warmthSlider")
        verify(slider.visible)
        // Shown just now: let the layout give it its width.
        tryVerify(() => slider.width > 100)
        compare(slider.Accessible.name, "Color temperature")
        compare(slider.Accessible.description, "50%, Neutral")
        Fixture.settings.warmthLevel = 0.7
        compare(slider.Accessible.description, "70%, Warm")

        const w = slider.width
        mousePress(slider, 10, 8)
        const x = Math.round(w * 0.3)
        mouseMove(slider, x, 8, -1, Qt.LeftButton)
        fuzzyCompare(Fixture.settings.warmthLevel, x / w, 1e-9)
        mouseMove(slider, w * 2, 8, -1, Qt.LeftButton)
        compare(Fixture.settings.warmthLevel, 1)
        mouseRelease(slider, w * 2, 8)
        compare(findChild(slider, "thumb").x, w - 16)
    }

    function test_tabReachesEveryControlAndShowsItsRing() {
        const view = makePopover()
        Fixture.settings.autoWarmthEnabled = true
        const order = ["brightnessSlider", "firstSegment", "secondSegment", "grayscaleToggle",
                       "breakTimerToggle", "preferencesButton", "checkForUpdatesButton", "quitButton"]
        item(view, order[0]).forceActiveFocus()
        for (const name of order) {
            const control = item(view, name)
            verify(control.activeFocus, name + " has the focus")
            verify(item(control, "focusIndicator").visible, name + " shows its ring")
            keyClick(Qt.Key_Tab)
            verify(!item(control, "focusIndicator").visible, name + " hides its ring")
        }
    }

    function test_sliderKeys_data() {
        return [
            { tag: "right", key: Qt.Key_Right, from: 0.5, to: 0.51 },
            { tag: "up", key: Qt.Key_Up, from: 0.5, to: 0.51 },
            { tag: "left", key: Qt.Key_Left, from: 0.5, to: 0.49 },
            { tag: "page up", key: Qt.Key_PageUp, from: 0.5, to: 0.6 },
            { tag: "page down", key: Qt.Key_PageDown, from: 0.5, to: 0.4 },
            { tag: "page up at the top", key: Qt.Key_PageUp, from: 0.95, to: 1 },
            { tag: "left at the bottom", key: Qt.Key_Left, from: 0, to: 0 },
            { tag: "home", key: Qt.Key_Home, from: 0.5, to: 0 },
            { tag: "end", key: Qt.Key_End, from: 0.5, to: 1 },
        ]
    }
    function test_sliderKeys(data) {
        const view = makePopover()
        Fixture.settings.autoWarmthEnabled = false
        for (const name of ["brightnessSlider", "warmthSlider"]) {
            const slider = item(view, name)
            tryVerify(() => slider.width > 100)
            slider.moved(data.from)
            slider.forceActiveFocus()
            keyClick(data.key)
            fuzzyCompare(slider.value, data.to, 1e-9, name)
        }
    }
}
