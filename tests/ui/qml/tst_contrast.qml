// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Quilo
import QuiloTest

// Every visible text of the popover, the break overlay, the onboarding window, the update
// window (offering a release, downloading it, and failing) and each preferences tab, drawn
// under a light, a dark and a high-contrast application palette, against the pixels that lie
// behind it: at least 4.5:1 for body text and 3:1 for large text (WCAG 2), and disabled text still
// visible but plainly weaker than the enabled text around it. Each picture is also written to
// the build tree for a person to look at.
TestCase {
    id: testCase
    name: "Contrast"
    width: 640
    height: 720
    visible: true
    when: windowShown

    // What lies behind the overlay's veil: the brightest desktop there is.
    Rectangle {
        id: desktop
        anchors.fill: parent
        color: "white"
    }

    Component {
        id: popoverComponent
        PopoverContentView {}
    }
    Component {
        id: overlayComponent
        BreakOverlayView {
            anchors.fill: parent
            reduceMotion: true
        }
    }
    Component {
        id: preferencesComponent
        PreferencesView {
            anchors.fill: parent
        }
    }
    Component {
        id: onboardingComponent
        OnboardingView {
            reduceMotion: true
        }
    }

    Component {
        id: updateComponent
        UpdateWindow {
            width: 420
            height: 170
        }
    }

    function cleanup() {
        Fixture.setPalette("light")
    }

    // Relative luminance of an sRGB colour.
    function luminance(c) {
        const channel = (v) => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }
    function contrast(a, b) {
        const la = luminance(a), lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    function isText(item) {
        return item.lineCount !== undefined && item.font !== undefined && item.color !== undefined
                && item.text !== undefined
    }
    function textsIn(item, found) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (isText(child) && child.text.length > 0 && child.width > 0 && child.height > 0)
                found.push(child)
            textsIn(child, found)
        }
        return found
    }
    function opacityOf(item, root) {
        let opacity = 1
        for (let i = item; i && i !== root.parent; i = i.parent)
            opacity *= i.opacity
        return opacity
    }

    // The most frequent pixel under the text while the text is not drawn.
    function backgroundBehind(text) {
        const saved = text.opacity
        text.opacity = 0
        const color = Fixture.commonColorUnder(text)
        text.opacity = saved
        return color
    }

    // The text's colour as drawn: its alpha and every opacity above it over the background.
    function drawnColor(text, view, background) {
        const a = text.color.a * opacityOf(text, view)
        return Qt.rgba(text.color.r * a + background.r * (1 - a), text.color.g * a + background.g * (1 - a),
                       text.color.b * a + background.b * (1 - a), 1)
    }

    function isLarge(text) {
        const px = text.font.pixelSize > 0 ? text.font.pixelSize : text.font.pointSize * 4 / 3
        return px >= 24 || (px >= 18.66 && text.font.bold)
    }

    function makeView(kind) {
        // "<kind>-desktop": the view as GNOME's Night Light and a brightness-driving desktop make it.
        if (kind.endsWith("-desktop")) {
            Fixture.setDesktopNotes("Plasma sets the brightness; screens go no darker than its lowest level",
                                    "GNOME's Night Light is in charge of warmth",
                                    "Unavailable: GNOME gives programs no color matrix on Wayland")
            kind = kind.substring(0, kind.length - "-desktop".length)
        }
        // "<kind>-kde": as on KDE Plasma with its Night Light schedule on and a KWin without
        // grayscale, with the switch that takes the schedule over.
        if (kind.endsWith("-kde")) {
            Fixture.setDesktopScheduleName("Plasma")
            Fixture.setDesktopNotes("Plasma sets the brightness here: below 50%, the screens stay at its lowest level",
                                    "Plasma's Night Light schedule is in charge of warmth",
                                    "Unavailable: needs Plasma 6.3 or later")
            kind = kind.substring(0, kind.length - "-kde".length)
        }
        if (kind === "popover") {
            // Every text the popover can show at once, disabled items among them.
            Fixture.settings.breakTimerEnabled = true
            Fixture.settings.autoWarmthEnabled = true
            Fixture.setCounting(300)
            Fixture.setCanCheckForUpdates(false)
            Fixture.setGrayscaleAvailable(false)
            return createTemporaryObject(popoverComponent, testCase, {
                settings: Fixture.settings, breakTimer: Fixture.breakTimer, popover: Fixture.popover
            })
        }
        if (kind === "overlay") {
            Fixture.setActive(12)
            return createTemporaryObject(overlayComponent, testCase, {
                breakTimer: Fixture.breakTimer, settings: Fixture.settings, actions: Fixture.overlayActions
            })
        }
        if (kind.startsWith("update-")) {
            Fixture.setUpdateState(kind.substring(7))
            return createTemporaryObject(updateComponent, testCase, { model: Fixture.updateWindow })
        }
        if (kind.startsWith("preferences-")) {
            // Each tab with every section it can show: statistics, automatic warmth, the heads-up.
            Fixture.settings.breakTimerEnabled = true
            Fixture.settings.breakHeadsUpEnabled = true
            Fixture.settings.autoWarmthEnabled = true
            Fixture.setStatistics(2, 1, 0)
            const view = createTemporaryObject(preferencesComponent, testCase, {
                settings: Fixture.settings, launchAtLogin: Fixture.launchAtLogin, statistics: Fixture.statistics,
                about: Fixture.about, updates: Fixture.updates, feedback: Fixture.feedback
            })
            const tab = kind.substring("preferences-".length)
            view.select(view.tabs.findIndex((t) => t.name === tab))
            return view
        }
        // "onboarding-<step>": every step, the style step with its adjustments open.
        const steps = ["welcome", "permissions", "style", "ready"]
        const step = steps.indexOf(kind.split("-")[1])
        const view = createTemporaryObject(onboardingComponent, testCase, {
            settings: Fixture.settings, model: Fixture.onboarding, launchAtLogin: Fixture.launchAtLogin, currentStep: step
        })
        if (view && step === 2) {
            Fixture.settings.autoWarmthEnabled = false
            view.stepItem.showAdjustments = true
        }
        return view
    }

    function test_textContrast_data() {
        const rows = []
        for (const palette of ["light", "dark", "highContrast"])
            for (const kind of ["popover", "overlay", "onboarding-welcome", "onboarding-permissions",
                                "onboarding-style", "onboarding-ready", "update-available", "update-downloading",
                                "update-failed", "preferences-general", "preferences-brightness",
                                "preferences-color", "preferences-color-kde", "preferences-brightness-kde", "preferences-breaks",
                                "preferences-feedback", "preferences-about", "popover-desktop", "popover-kde",
                                "preferences-color-desktop", "preferences-brightness-desktop"])
                rows.push({ tag: kind + " " + palette, kind: kind, palette: palette })
        return rows
    }
    function test_textContrast(data) {
        Fixture.reset()
        Fixture.setPalette(data.palette)
        const view = makeView(data.kind)
        verify(view !== null)
        waitForRendering(view)

        if (Fixture.screenshotDir.length > 0) {
            const scale = Screen.devicePixelRatio > 1 ? "-scale" + Math.round(Screen.devicePixelRatio) : ""
            verify(Fixture.savePicture(view, Fixture.screenshotDir + "/" + data.kind + "-" + data.palette + scale + ".png"))
        }

        const texts = textsIn(view, [])
        verify(texts.length > 0)
        const failures = []
        let weakestEnabled = Infinity
        const disabled = []
        for (const text of texts) {
            const background = backgroundBehind(text)
            const ratio = contrast(drawnColor(text, view, background), background)
            const what = "\"" + text.text + "\" " + ratio.toFixed(2) + ":1 (" + text.color + " on " + background + ")"
            if (!text.enabled) {
                disabled.push({ what: what, ratio: ratio })
                continue
            }
            weakestEnabled = Math.min(weakestEnabled, ratio)
            const needed = isLarge(text) ? 3 : 4.5
            if (ratio < needed)
                failures.push(what + " (needs " + needed + ")")
        }
        for (const d of disabled) {
            if (d.ratio < 1.5)
                failures.push("disabled " + d.what + " is invisible")
            else if (d.ratio * 1.5 > weakestEnabled)
                failures.push("disabled " + d.what + " is not weaker than the enabled text ("
                              + weakestEnabled.toFixed(2) + ":1)")
        }
        verify(failures.length === 0, failures.join("; "))
    }
}
