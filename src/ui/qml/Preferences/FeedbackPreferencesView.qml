// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// Feedback: a message, its category and an optional reply address, sent to the web service.
ColumnLayout {
    id: root

    spacing: Theme.spacing + 4
}
