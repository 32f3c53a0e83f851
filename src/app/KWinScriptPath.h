// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quilo {

// The KWin script that reports the active window (data/kwin), as the quilo in
// `applicationDirectory` finds it: in an installed tree in the data folder that belongs to the
// bin folder quilo runs from (the same relative step as at install time), in the build tree at
// the same place below the build folder. Empty when neither is a file.
QString kwinActivationScript(const QString& applicationDirectory);

} // namespace quilo
