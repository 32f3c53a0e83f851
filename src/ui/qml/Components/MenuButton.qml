// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// A plain, menu-like button: a symbol followed by its label, no bezel.
Button {
    id: root

    property string symbol: ""

    flat: true
    padding: 0
    spacing: 6
    font.pixelSize: 13
    icon.source: root.symbol.length > 0 ? "qrc:/qt/qml/Quilo/icons/" + root.symbol + ".svg" : ""
    icon.width: 14
    icon.height: 14
    background: Item {}
    Accessible.name: root.text
}
