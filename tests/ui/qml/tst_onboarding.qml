// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Quilo
import QuiloTest

// The onboarding's four steps over the test's own settings store, location manager and
// login-item record.
TestCase {
    id: testCase
    name: "Onboarding"
    width: 500
    height: 1000
    visible: true
    when: windowShown

    Component {
        id: onboardingComponent
        OnboardingView {}
    }
    Component {
        id: cardComponent
        ProfileCard {
            width: 140
        }
    }

    // Taller than the window's 580 points, so that the open adjustments need no scrolling.
    function makeView(height) {
        const view = createTemporaryObject(onboardingComponent, testCase, {
            settings: Fixture.settings, model: Fixture.onboarding, launchAtLogin: Fixture.launchAtLogin, height: height || 1000
        })
        verify(view !== null)
        return view
    }

    function item(parent, name) {
        const found = findChild(parent, name)
        verify(found !== null, name)
        return found
    }

    function childrenNamed(parent, name, found) {
        for (let i = 0; i < parent.children.length; ++i) {
            const child = parent.children[i]
            if (child.objectName === name)
                found.push(child)
            childrenNamed(child, name, found)
        }
        return found
    }

    function press(button) {
        mouseClick(button)
    }

    function goTo(view, step) {
        while (view.currentStep < step)
            press(item(view, "continueButton"))
        while (view.currentStep > step)
            press(item(view, "backButton"))
        compare(view.currentStep, step)
    }

    function cards(view) {
        return childrenNamed(item(view, "profileCards"), "profileCard", [])
    }

    function valuesOf(card) {
        return childrenNamed(card, "profileValue", []).map((t) => t.text)
    }

    function init() {
        Fixture.reset()
    }

    function test_backOnlyAfterTheFirstStepAndFinishOnTheLast() {
        const view = makeView()
        compare(view.implicitWidth, 500)
        compare(view.implicitHeight, 580)
        const back = item(view, "backButton")
        const next = item(view, "continueButton")
        const dots = childrenNamed(item(view, "stepIndicator"), "stepDot", [])
        compare(dots.length, 4)

        const texts = ["Continue", "Continue", "Continue", "Finish"]
        for (let step = 0; step < 4; ++step) {
            compare(view.currentStep, step)
            compare(back.visible, step > 0, "Back on step " + step)
            compare(next.text, texts[step])
            for (let i = 0; i < 4; ++i)
                tryVerify(() => Qt.colorEqual(dots[i].color, Theme.accent) === (i <= step), 1000,
                          "dot " + i + " on step " + step)
            if (step < 3)
                press(next)
        }
        press(back)
        compare(view.currentStep, 2)
        press(next)
        compare(Fixture.onboardingCompletions, 0, "Continue never completes")

        press(next)
        compare(view.currentStep, 3, "Finish leaves the step as it is")
        tryCompare(Fixture, "onboardingCompletions", 1)
    }

    function test_aShortWindowScrollsTheStepBetweenFixedDotsAndButtons() {
        const view = makeView(400)
        goTo(view, 2)
        const area = item(view, "stepArea")
        verify(area.contentHeight > area.height, "the cards and the button need more than 400 points")
        area.contentY = area.contentHeight - area.height
        press(item(view, "adjustSettingsButton"))
        tryCompare(item(view, "adjustments"), "opacity", 1)
        tryVerify(() => area.contentHeight > 500)
        const next = item(view, "continueButton")
        verify(next.mapToItem(view, 0, 0).y + next.height <= 400, "the buttons stay inside the window")
        area.contentY = area.contentHeight - area.height
        press(item(view, "adjustBreakTimerToggle"))
        compare(Fixture.settings.breakTimerEnabled, false, "scrolled into reach")
    }

    function test_stepsShowTheirViews() {
        const view = makeView()
        const names = ["WelcomeStep", "PermissionsStep", "StyleSelectionStep", "ReadyStep"]
        for (let step = 0; step < 4; ++step) {
            goTo(view, step)
            verify(view.stepItem.toString().startsWith(names[step]), view.stepItem.toString())
        }
        view.currentStep = 7
        compare(view.stepItem, null, "any other index shows nothing")
    }

    function test_everydayIsAppliedEachTimeTheStyleStepIsShown() {
        Fixture.settings.unifiedBrightness = 0.2
        const view = makeView()
        goTo(view, 2)
        compare(Fixture.settings.unifiedBrightness, 0.75)
        compare(Fixture.activeProfileId(), Fixture.onboarding.everydayId)

        let shown = cards(view)
        compare(shown.map((c) => c.profile.name), ["Everyday", "Night Owl", "Focus"])
        compare(shown.map((c) => c.isSelected), [true, false, false])

        press(shown[1])
        compare(shown.map((c) => c.isSelected), [false, true, false])
        compare(Fixture.settings.unifiedBrightness, 0.4)
        compare(Fixture.settings.warmthLevel, 0.8)
        compare(Fixture.breakIntervalMinutes(), 30)
        press(item(view, "adjustSettingsButton"))
        compare(view.stepItem.showAdjustments, true)

        goTo(view, 1)
        goTo(view, 2)
        shown = cards(view)
        compare(shown.map((c) => c.isSelected), [true, false, false])
        compare(Fixture.settings.unifiedBrightness, 0.75)
        compare(Fixture.settings.warmthLevel, 0.5)
        compare(Fixture.breakIntervalMinutes(), 20)
        compare(Fixture.activeProfileId(), Fixture.onboarding.everydayId)
        compare(view.stepItem.showAdjustments, false, "the adjustments start closed again")
    }

    function test_cardsShowWhatTheProfileSets() {
        const view = makeView()
        goTo(view, 2)
        const shown = cards(view)
        compare(valuesOf(shown[0]), ["75%", "Neutral", "20min"])
        compare(valuesOf(shown[1]), ["40%", "Warm", "30min"])
        compare(valuesOf(shown[2]), ["60%", "Cool", "25min", "Eye Relief"])
        compare(item(shown[1], "profileSummary").text, "Warmer & dimmer for night")
    }

    function test_cardTexts_data() {
        return [
            { tag: "75% Neutral 25min", brightness: 0.75, warmth: 0.5, interval: 25, grayscale: false,
              values: ["75%", "Neutral", "25min"] },
            { tag: "thresholds are inclusive upward", brightness: 0.999, warmth: 0.33, interval: 1, grayscale: true,
              values: ["99%", "Neutral", "1min", "Eye Relief"] },
            { tag: "just below a threshold", brightness: 0.0, warmth: 0.659, interval: 120, grayscale: false,
              values: ["0%", "Neutral", "120min"] },
            { tag: "warm", brightness: 1.0, warmth: 0.66, interval: 20, grayscale: false,
              values: ["100%", "Warm", "20min"] },
        ]
    }
    function test_cardTexts(data) {
        const card = createTemporaryObject(cardComponent, testCase, {
            profile: { name: "Custom", iconName: "circle", summary: "", brightness: data.brightness,
                       warmth: data.warmth, grayscaleEnabled: data.grayscale, breakInterval: data.interval }
        })
        verify(card !== null)
        compare(valuesOf(card), data.values)
    }

    function test_eyeReliefHidesTheWarmthBlockAndAutoTheSlider() {
        const view = makeView()
        goTo(view, 2)
        const adjustments = item(view, "adjustments")
        compare(adjustments.visible, false)
        press(item(view, "adjustSettingsButton"))
        tryCompare(adjustments, "opacity", 1)

        const block = item(view, "warmthBlock")
        verify(block.visible && block.height > 0)
        press(item(view, "adjustGrayscaleToggle"))
        compare(Fixture.settings.grayscaleEnabled, true)
        tryCompare(block, "visible", false)
        press(item(view, "adjustGrayscaleToggle"))
        compare(Fixture.settings.grayscaleEnabled, false)
        tryCompare(block, "opacity", 1)
        verify(block.visible && block.height > 0)

        const box = item(view, "adjustWarmthSliderBox")
        const picker = item(view, "adjustWarmthModePicker")
        Fixture.settings.autoWarmthEnabled = false
        tryCompare(box, "opacity", 1)
        press(item(picker, "firstSegment"))
        tryCompare(Fixture.settings, "autoWarmthEnabled", true)
        tryCompare(box, "visible", false)
        press(item(picker, "secondSegment"))
        tryCompare(Fixture.settings, "autoWarmthEnabled", false)
        tryCompare(box, "opacity", 1)
    }

    function test_adjustmentsWriteTheSettings() {
        const view = makeView()
        goTo(view, 2)
        press(item(view, "adjustSettingsButton"))
        tryCompare(item(view, "adjustments"), "opacity", 1)
        compare(item(view, "adjustBrightnessPercent").text, "75%")
        Fixture.setBrightness(0.505)
        compare(item(view, "adjustBrightnessPercent").text, "50%")
        press(item(view, "adjustBreakTimerToggle"))
        compare(Fixture.settings.breakTimerEnabled, false)
    }

    function test_reducedMotionChangesAtOnce() {
        Fixture.setReduceMotion(true)
        const view = makeView()
        compare(view.reduceMotion, true)
        goTo(view, 2)
        press(item(view, "adjustSettingsButton"))
        const adjustments = item(view, "adjustments")
        compare(adjustments.opacity, 1, "no animation while motion is reduced")
        waitForRendering(view) // the layouts place the newly shown rows
        press(item(view, "adjustGrayscaleToggle"))
        compare(Fixture.settings.grayscaleEnabled, true)
        compare(item(view, "warmthBlock").visible, false)

        Fixture.setReduceMotion(false)
        compare(view.reduceMotion, false)
        press(item(view, "adjustSettingsButton"))
        verify(adjustments.opacity > 0, "closing takes its time with motion on")
        tryCompare(adjustments, "visible", false)
    }

    function test_locationRowFollowsTheAuthorisation() {
        const view = makeView()
        goTo(view, 1)
        const row = item(view, "locationRow")
        const allow = item(row, "allowButton")
        const mark = item(row, "grantedMark")
        const asking = item(row, "askingLabel")
        verify(item(row, "optionalLabel").visible)
        verify(allow.visible && !mark.visible && !asking.visible)

        // Refused: the button stays, with the reason.
        Fixture.answerLocationRequestsWith(2)
        press(allow)
        compare(Fixture.locationRequests, 1)
        verify(asking.visible && !allow.visible)
        Fixture.runPosted()
        verify(allow.visible && !asking.visible && !mark.visible)
        verify(item(row, "permissionNote").text.startsWith("Not allowed"))

        // No location service.
        Fixture.reportLocationAuthorization(1)
        verify(allow.visible)
        verify(item(row, "permissionNote").text.startsWith("No location service"))

        // Asked again and granted: the check mark, on the same step.
        Fixture.answerLocationRequestsWith(3)
        press(allow)
        compare(Fixture.locationRequests, 2)
        Fixture.runPosted()
        verify(mark.visible && !allow.visible && !asking.visible)
        verify(!item(row, "permissionNote").visible)
        compare(view.currentStep, 1)
    }

    function test_launchAtLoginSwitchFollowsTheRecord() {
        const view = makeView()
        goTo(view, 3)
        const toggle = item(view, "launchAtLoginToggle")
        compare(toggle.checked, false)
        press(toggle)
        compare(toggle.checked, true)
        verify(Fixture.loginItemRegistered())
        press(toggle)
        compare(toggle.checked, false)
        verify(!Fixture.loginItemRegistered())

        Fixture.setLoginItemsFail(true)
        press(toggle)
        compare(toggle.checked, false, "a refused registration snaps back")
        verify(!Fixture.loginItemRegistered())
    }
}
