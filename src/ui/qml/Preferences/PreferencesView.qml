// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// The preferences window's content: a bar of six tabs (a symbol over each title) above the
// selected tab's form, which scrolls when the window is shorter than it. Every new content
// opens on General. At least 500 × 450; the window may grow.
Rectangle {
    id: root

    required property SettingsModel settings
    required property LaunchAtLoginModel launchAtLogin
    required property BreakStatisticsModel statistics
    required property AboutModel about
    required property UpdatesModel updates
    required property FeedbackModel feedback

    // The tabs in their order: identity, title and symbol.
    readonly property var tabs: [
        { name: "general", title: "General", symbol: "gear" },
        { name: "brightness", title: "Brightness", symbol: "sun.max" },
        { name: "color", title: "Color", symbol: "paintpalette" },
        { name: "breaks", title: "Breaks", symbol: "clock" },
        { name: "feedback", title: "Feedback", symbol: "bubble.left" },
        { name: "about", title: "About", symbol: "info.circle" },
    ]
    property int currentIndex: 0
    readonly property string currentTab: root.tabs[root.currentIndex].name

    function select(index) {
        root.currentIndex = Math.max(0, Math.min(root.tabs.length - 1, index))
        scroller.contentY = 0
    }

    implicitWidth: 500
    implicitHeight: 450
    color: Theme.window

    Row {
        id: tabBar
        objectName: "tabBar"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        spacing: 2
        Accessible.role: Accessible.PageTabList

        Repeater {
            model: root.tabs

            delegate: Item {
                id: tab

                required property var modelData
                required property int index
                readonly property bool selected: tab.index === root.currentIndex

                objectName: "tab_" + tab.modelData.name
                width: Math.max(66, tabTitle.implicitWidth + 16)
                height: 48
                activeFocusOnTab: true
                Accessible.role: Accessible.PageTab
                Accessible.name: tab.modelData.title
                Accessible.selected: tab.selected
                Accessible.focusable: true
                Accessible.onPressAction: root.select(tab.index)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                        root.select(tab.index)
                    else if (event.key === Qt.Key_Left && tab.index > 0)
                        root.select(tab.index - 1)
                    else if (event.key === Qt.Key_Right && tab.index < root.tabs.length - 1)
                        root.select(tab.index + 1)
                    else
                        return
                    event.accepted = true
                }

                Rectangle {
                    anchors.fill: parent
                    radius: Theme.radius + 1
                    color: tab.selected ? Theme.control : "transparent"
                }
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 6
                    width: 20
                    height: 20
                    sourceSize.width: 20 * Screen.devicePixelRatio
                    sourceSize.height: 20 * Screen.devicePixelRatio
                    source: Theme.symbol(tab.modelData.symbol, tab.selected ? Theme.text : Theme.secondaryText)
                }
                Text {
                    id: tabTitle
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 29
                    text: tab.modelData.title
                    font.pixelSize: Theme.captionSize
                    color: tab.selected ? Theme.text : Theme.secondaryText
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.select(tab.index)
                }
                FocusIndicator {}
            }
        }
    }

    SectionDivider {
        id: divider
        anchors.top: tabBar.bottom
        anchors.topMargin: 4
        width: root.width
    }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: root.width
        clip: true
        contentWidth: width
        contentHeight: pages.height + 2 * Theme.margin
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: pages
            x: Theme.margin + 4
            y: Theme.margin
            width: scroller.width - 2 * (Theme.margin + 4)
            height: {
                const page = pages.children[root.currentIndex]
                return page ? page.implicitHeight : 0
            }

            GeneralPreferencesView {
                objectName: "generalPage"
                width: pages.width
                visible: root.currentTab === "general"
                settings: root.settings
                launchAtLogin: root.launchAtLogin
            }
            BrightnessPreferencesView {
                objectName: "brightnessPage"
                width: pages.width
                visible: root.currentTab === "brightness"
                settings: root.settings
            }
            ColorPreferencesView {
                objectName: "colorPage"
                width: pages.width
                visible: root.currentTab === "color"
                settings: root.settings
            }
            BreaksPreferencesView {
                objectName: "breaksPage"
                width: pages.width
                visible: root.currentTab === "breaks"
                settings: root.settings
                statistics: root.statistics
            }
            FeedbackPreferencesView {
                objectName: "feedbackPage"
                width: pages.width
                visible: root.currentTab === "feedback"
                feedback: root.feedback
            }
            AboutPreferencesView {
                objectName: "aboutPage"
                width: pages.width
                visible: root.currentTab === "about"
                about: root.about
                updates: root.updates
            }
        }
    }

    // Where the form is taller than the window: how far it has scrolled.
    Rectangle {
        visible: scroller.contentHeight > scroller.height
        anchors.right: parent.right
        anchors.rightMargin: 3
        y: scroller.y + scroller.visibleArea.yPosition * scroller.height
        width: 4
        height: scroller.visibleArea.heightRatio * scroller.height
        radius: 2
        color: Theme.separator
    }
}
