// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command line: options first, then the words of a command for the running instance
// (handed back in `words`, parsed by app/cli). Plain C++: parsed before Qt starts, because the
// session kind decides which Qt platform plugin is loaded.

#include "app/session/SessionKind.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quilo {

struct CommandLine {
    bool help = false;                    // -h, --help
    bool version = false;                 // --version
    std::optional<SessionKind> session{}; // --session KIND, --session=KIND
    std::vector<std::string> words{};     // everything after the options (or after "--")
    std::string error{};                  // non-empty: one line saying what is wrong
};

// `arguments` without the program name.
CommandLine parseCommandLine(std::span<const char* const> arguments);

// The text of --help, ending in a newline; kinds without backends in this build are marked.
std::string helpText(bool (*hasBackends)(SessionKind));

} // namespace quilo
