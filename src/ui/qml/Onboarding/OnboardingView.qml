// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The first-launch window's content, 500 x 580 points: a row of step dots, the current step
// and the Back / Continue / Finish row. Steps: 0 welcome, 1 permissions, 2 style, 3 ready; any
// other index shows nothing. A step is made anew each time it is shown. When the window is
// shorter than the content (a small screen at a large scale) the step scrolls between the dots
// and the buttons, which stay in place. Only Finish completes the onboarding; closing the
// window leaves every change made so far and does not.
Rectangle {
    id: root

    required property SettingsModel settings
    required property OnboardingModel model
    required property LaunchAtLoginModel launchAtLogin
    property int currentStep: 0
    property int totalSteps: 4
    // The desktop's reduced motion: steps and expansions change at once.
    property bool reduceMotion: root.model.reduceMotion
    readonly property bool isLastStep: root.currentStep === root.totalSteps - 1
    // The step shown, for tests and assistive tools.
    readonly property Item stepItem: stepLoader.item as Item
    property bool built: false

    function back() {
        if (root.currentStep > 0)
            root.currentStep = root.currentStep - 1
    }
    function advance() {
        if (!root.isLastStep)
            root.currentStep = root.currentStep + 1
        else
            root.model.finish()
    }

    implicitWidth: 500
    implicitHeight: 580
    color: Theme.window

    Keys.onReturnPressed: root.advance()
    Keys.onEnterPressed: root.advance()

    function loadStep() {
        const inputs = { model: root.model, settings: root.settings, reduceMotion: root.reduceMotion }
        if (root.currentStep === 0)
            stepLoader.setSource("WelcomeStep.qml", {})
        else if (root.currentStep === 1)
            stepLoader.setSource("PermissionsStep.qml", { model: inputs.model })
        else if (root.currentStep === 2)
            stepLoader.setSource("StyleSelectionStep.qml", inputs)
        else if (root.currentStep === 3)
            stepLoader.setSource("ReadyStep.qml", { launchAtLogin: root.launchAtLogin })
        else
            stepLoader.source = ""
    }

    // Initial properties arrive in no set order: the first step is made once all are there.
    Component.onCompleted: {
        root.built = true
        root.loadStep()
    }
    onCurrentStepChanged: {
        if (!root.built)
            return
        steps.contentY = 0
        root.loadStep()
        if (root.reduceMotion)
            stepLoader.opacity = 1
        else
            stepFade.restart()
    }
    // The style step is the one with animations of its own.
    onReduceMotionChanged: {
        if (root.currentStep === 2 && stepLoader.item)
            (stepLoader.item as StyleSelectionStep).reduceMotion = root.reduceMotion
    }

    Row {
        id: indicator
        objectName: "stepIndicator"
        y: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Accessible.role: Accessible.StaticText
        Accessible.name: "Step " + (root.currentStep + 1) + " of " + root.totalSteps

        Repeater {
            model: root.totalSteps

            delegate: Rectangle {
                required property int index

                objectName: "stepDot"
                width: 8
                height: 8
                radius: 4
                color: index <= root.currentStep ? Theme.accent : Theme.separator

                Behavior on color {
                    enabled: !root.reduceMotion
                    ColorAnimation { duration: 250 }
                }
            }
        }
    }

    Flickable {
        id: steps
        objectName: "stepArea"
        anchors.top: indicator.bottom
        anchors.topMargin: 30
        anchors.bottom: navigation.top
        width: root.width
        contentWidth: steps.width
        contentHeight: Math.max(steps.height, root.stepItem ? root.stepItem.implicitHeight : 0)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // Made from its file with its inputs each time the step changes, so that no step keeps
        // state from an earlier visit.
        Loader {
            id: stepLoader
            width: steps.width
            height: steps.contentHeight
        }

        NumberAnimation {
            id: stepFade
            target: stepLoader
            property: "opacity"
            from: 0
            to: 1
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }

    Item {
        id: navigation
        anchors.bottom: parent.bottom
        width: root.width
        height: continueButton.height + 40

        StepButton {
            id: backButton
            objectName: "backButton"
            x: 20
            y: 20
            visible: root.currentStep > 0
            kind: "plain"
            text: "Back"
            onClicked: root.back()
        }

        StepButton {
            id: continueButton
            objectName: "continueButton"
            x: navigation.width - 20 - continueButton.width
            y: 20
            kind: "prominent"
            text: root.isLastStep ? "Finish" : "Continue"
            onClicked: root.advance()
        }
    }
}
