// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Quilo
import QuiloTest

TestCase {
    id: testCase
    name: "BreakOverlay"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: overlayComponent
        BreakOverlayView {
            anchors.fill: parent
            reduceMotion: true
        }
    }

    function init() {
        Fixture.reset()
        Fixture.setBreakDuration(20)
    }

    function makeOverlay() {
        const view = createTemporaryObject(overlayComponent, testCase, {
            breakTimer: Fixture.breakTimer, settings: Fixture.settings, actions: Fixture.overlayActions
        })
        verify(view !== null)
        return view
    }

    function test_countdownAndProgressFollowTheRunningBreak() {
        Fixture.setActive(20)
        const view = makeOverlay()
        const label = findChild(view, "countdownLabel")
        compare(label.text, "20s")
        compare(view.progress, 0)
        Fixture.setActive(19)
        compare(label.text, "19s")
        fuzzyCompare(view.progress, 0.05, 1e-9)
        Fixture.setActive(0)
        compare(label.text, "0s")
        compare(view.progress, 1)
        // Other states leave the ring where it was.
        Fixture.setCounting(1200)
        compare(label.text, "0s")
        compare(view.progress, 1)
    }

    function test_buttonsCallTheActions() {
        Fixture.setActive(20)
        const view = makeOverlay()
        const skip = findChild(view, "skipBreakButton")
        const snooze = findChild(view, "snoozeBreakButton")
        compare(skip.text, "Skip")
        compare(snooze.text, "Snooze 5 min")
        mouseClick(skip)
        tryCompare(Fixture, "skips", 1)
        mouseClick(snooze)
        tryCompare(Fixture, "snoozes", 1)
    }

    function test_theRequestFollowsTheConfiguredDuration() {
        Fixture.setBreakDuration(45)
        Fixture.setActive(45)
        const view = makeOverlay()
        const request = findChild(view, "breakRequest")
        compare(request.text, "Look at something far away for 45 seconds")
        Fixture.setBreakDuration(1)
        compare(request.text, "Look at something far away for 1 second")
    }
}
