// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// The third step: one card per built-in profile, and an area of fine adjustments that opens
// under "Adjust settings". Every choice goes straight into the settings. Each time the step
// is made (it is made anew whenever it is shown) the "Everyday" profile is selected and
// applied, and the adjustments start closed.
Item {
    id: root

    required property SettingsModel settings
    required property OnboardingModel model
    property bool reduceMotion: false

    property string selectedProfileId: ""
    property bool showAdjustments: false
    // 1 while the adjustments are open, 0 while closed; animated.
    property real adjustmentsExpansion: root.showAdjustments ? 1 : 0
    // 1 while the warmth block is shown (grayscale off), 0 while hidden; animated.
    property real warmthExpansion: root.settings.grayscaleEnabled ? 0 : 1
    // 1 while the manual warmth slider is shown, 0 while warmth follows the sun; animated.
    property real sliderExpansion: root.settings.autoWarmthEnabled ? 0 : 1

    function selectProfile(id) {
        root.selectedProfileId = id
        root.model.applyProfile(id)
    }

    implicitHeight: content.implicitHeight + 2 * Theme.margin

    Component.onCompleted: root.selectProfile(root.model.everydayId)

    Behavior on adjustmentsExpansion {
        enabled: !root.reduceMotion
        NumberAnimation {
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }
    // The standard ease-in-out curve over 0.2 s, for the warmth block and its slider.
    Behavior on warmthExpansion {
        enabled: !root.reduceMotion
        NumberAnimation {
            duration: 200
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }
    Behavior on sliderExpansion {
        enabled: !root.reduceMotion
        NumberAnimation {
            duration: 200
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    ColumnLayout {
        id: content
        x: Theme.margin
        y: Math.max(Theme.margin, (root.height - content.implicitHeight) / 2)
        width: root.width - 2 * Theme.margin
        spacing: 16

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Choose Your Style"
            font.pixelSize: Theme.headingSize
            font.weight: Font.DemiBold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            Layout.fillWidth: true
            text: "Pick a starting point. You can adjust everything later."
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RowLayout {
            objectName: "profileCards"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 12

            Repeater {
                model: root.model.profiles

                delegate: ProfileCard {
                    required property var modelData

                    objectName: "profileCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    profile: modelData
                    isSelected: modelData.id === root.selectedProfileId
                    onSelect: root.selectProfile(modelData.id)
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 0

            // "Adjust settings": the whole row is the button.
            Item {
                id: adjustButton
                objectName: "adjustSettingsButton"
                Layout.fillWidth: true
                implicitHeight: adjustRow.implicitHeight + 12
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "Adjust settings"
                Accessible.checkable: true
                Accessible.checked: root.showAdjustments
                Accessible.focusable: true
                Accessible.onPressAction: root.showAdjustments = !root.showAdjustments
                Keys.onSpacePressed: (event) => {
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        root.showAdjustments = !root.showAdjustments
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: Theme.mix(Theme.window, Theme.text, adjustArea.pressed ? 0.14 : 0.08)
                }
                RowLayout {
                    id: adjustRow
                    x: 10
                    y: 6
                    width: adjustButton.width - 20
                    spacing: 6

                    Image {
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 12
                        sourceSize.width: 12 * Screen.devicePixelRatio
                        sourceSize.height: 12 * Screen.devicePixelRatio
                        source: Theme.symbol("slider.horizontal.3", Theme.secondaryText)
                        Accessible.ignored: true
                    }
                    Text {
                        text: "Adjust settings"
                        font.pixelSize: Theme.bodySize
                        color: Theme.text
                    }
                    Item { Layout.fillWidth: true }
                    Image {
                        objectName: "adjustChevron"
                        Layout.preferredWidth: 10
                        Layout.preferredHeight: 10
                        sourceSize.width: 10 * Screen.devicePixelRatio
                        sourceSize.height: 10 * Screen.devicePixelRatio
                        source: Theme.symbol(root.showAdjustments ? "chevron.up" : "chevron.down", Theme.secondaryText)
                        Accessible.ignored: true
                    }
                }
                MouseArea {
                    id: adjustArea
                    anchors.fill: parent
                    onClicked: root.showAdjustments = !root.showAdjustments
                }
                FocusIndicator {
                    radius: 8
                }
            }

            // The adjustment area: opens downward and fades in; gone from the focus chain while
            // closed.
            Item {
                id: adjustments
                objectName: "adjustments"
                Layout.fillWidth: true
                Layout.preferredHeight: adjustmentsColumn.implicitHeight * root.adjustmentsExpansion
                implicitHeight: adjustmentsColumn.implicitHeight * root.adjustmentsExpansion
                opacity: root.adjustmentsExpansion
                visible: root.adjustmentsExpansion > 0
                clip: true

                ColumnLayout {
                    id: adjustmentsColumn
                    width: adjustments.width
                    spacing: 16

                    Item { Layout.preferredHeight: 12 - adjustmentsColumn.spacing }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                text: "Brightness"
                                font.pixelSize: Theme.bodySize
                                color: Theme.text
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "adjustBrightnessPercent"
                                text: Formatter.percent(root.settings.unifiedBrightness)
                                font.pixelSize: Theme.bodySize
                                color: Theme.secondaryText
                            }
                        }
                        CustomSlider {
                            objectName: "adjustBrightnessSlider"
                            Layout.fillWidth: true
                            value: root.settings.unifiedBrightness
                            from: 0
                            to: 1
                            accentColor: Theme.accent
                            Accessible.name: "Brightness"
                            onMoved: (value) => root.settings.unifiedBrightness = value
                        }
                    }

                    // Warmth: only while Eye Relief is off. Comes in from the top while it
                    // fades in; fades out when it goes.
                    Item {
                        id: warmthBlock
                        objectName: "warmthBlock"
                        Layout.fillWidth: true
                        Layout.preferredHeight: warmthColumn.implicitHeight * root.warmthExpansion
                        Layout.topMargin: (root.warmthExpansion - 1) * adjustmentsColumn.spacing
                        implicitHeight: warmthColumn.implicitHeight * root.warmthExpansion
                        opacity: root.warmthExpansion
                        visible: root.warmthExpansion > 0
                        clip: true

                        ColumnLayout {
                            id: warmthColumn
                            width: warmthBlock.width
                            y: root.settings.grayscaleEnabled ? 0 : (root.warmthExpansion - 1) * warmthColumn.implicitHeight
                            spacing: 8

                            RowLayout {
                                Layout.fillWidth: true
                                Text {
                                    text: "Warmth"
                                    font.pixelSize: Theme.bodySize
                                    color: Theme.text
                                }
                                Item { Layout.fillWidth: true }
                                SegmentedPicker {
                                    objectName: "adjustWarmthModePicker"
                                    Layout.preferredWidth: 120
                                    firstText: "Auto"
                                    secondText: "Manual"
                                    firstSelected: root.settings.autoWarmthEnabled
                                    onChosen: (first) => root.settings.setAutoWarmthEnabledLater(first)
                                }
                            }
                            Item {
                                id: sliderBox
                                objectName: "adjustWarmthSliderBox"
                                Layout.fillWidth: true
                                Layout.preferredHeight: warmthSlider.height * root.sliderExpansion
                                Layout.topMargin: (root.sliderExpansion - 1) * warmthColumn.spacing
                                opacity: root.sliderExpansion
                                visible: root.sliderExpansion > 0

                                WarmthSlider {
                                    id: warmthSlider
                                    objectName: "adjustWarmthSlider"
                                    width: sliderBox.width
                                    value: root.settings.warmthLevel
                                    onMoved: (value) => root.settings.warmthLevel = value
                                }
                            }
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            text: "Eye Relief mode"
                            font.pixelSize: Theme.bodySize
                            color: Theme.text
                        }
                        Item { Layout.fillWidth: true }
                        SettingSwitch {
                            objectName: "adjustGrayscaleToggle"
                            Accessible.name: "Eye Relief mode"
                            checked: root.settings.grayscaleEnabled
                            onClicked: root.settings.grayscaleEnabled = !root.settings.grayscaleEnabled
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            text: "Break reminders"
                            font.pixelSize: Theme.bodySize
                            color: Theme.text
                        }
                        Item { Layout.fillWidth: true }
                        SettingSwitch {
                            objectName: "adjustBreakTimerToggle"
                            Accessible.name: "Break reminders"
                            checked: root.settings.breakTimerEnabled
                            onClicked: root.settings.breakTimerEnabled = !root.settings.breakTimerEnabled
                        }
                    }
                }
            }
        }
    }
}
