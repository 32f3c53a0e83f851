// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Quilo

// A one-point separator line with 4 points of margin above and below.
Item {
    id: root

    property color color: Theme.separator

    implicitHeight: 9

    Rectangle {
        y: 4
        width: root.width
        height: 1
        color: root.color
    }
}
