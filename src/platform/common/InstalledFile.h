// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <string>

namespace quilo {

// Where a file that comes with quilo is, as seen from the folder of the running program: the
// first of `candidates` (paths relative to `programDirectory`, the installed place first, then
// the build tree's) that is a regular file, and executable when `executable` is set. Empty when
// none is. The result is absolute and without "." or ".." steps.
std::string installedFile(const std::string& programDirectory, std::initializer_list<const char*> candidates,
                          bool executable = false);

} // namespace quilo
