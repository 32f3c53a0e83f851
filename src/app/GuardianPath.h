// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quilo {

// Where quilo finds quilo-guardian: in an installed tree at the libexec folder that belongs to
// the bin folder quilo runs from (the same relative step as at install time, so any prefix or
// DESTDIR copy works), in the build tree beside quilo. Empty when neither is an executable.
QString guardianExecutable(const QString& applicationDirectory);

} // namespace quilo
