// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quilo

// About: the name and version, the update settings and the links to the web site and support.
ColumnLayout {
    id: root

    spacing: Theme.spacing + 4
}
