// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick

// The preferences window's content; the tabs come later.
Rectangle {
    id: root

    color: palette.window

    SystemPalette {
        id: palette
    }
}
