// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/cli/Command.h"

#include <QDBusConnection>

#include <cstdio>
#include <string>
#include <vector>

namespace quilo::cli {

// Carries out `command` on the Quilo that owns the control interface's name on `bus`: what it
// shows goes to `out`, one line per problem to `err`. Never starts Quilo through D-Bus
// activation: a command for an instance that does not run says so. A Qt application object
// must exist.
Exit run(const Command& command, QDBusConnection bus, std::FILE* out, std::FILE* err);

// `quilo WORDS...`: parses the command, then runs it over the session bus with a core
// application only (no display, no instance lock, no settings). The process's exit status.
int runCommandLine(const std::vector<std::string>& words, int argc, char** argv);

} // namespace quilo::cli
