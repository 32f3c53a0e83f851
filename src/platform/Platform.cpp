// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>

namespace quilo {

namespace {
Platform* g_current = nullptr;
}

Platform& Platform::current()
{
    if (!g_current) {
        // A service reached for the system before main installed one: nothing sensible can run.
        std::fputs("quilo: no platform installed\n", stderr);
        std::abort();
    }
    return *g_current;
}

std::vector<int> DisplayServer::installTables(std::span<const DisplayTables> installs)
{
    std::vector<int> results;
    results.reserve(installs.size());
    for (const DisplayTables& install : installs)
        results.push_back(setTransferTables(install.id, install.red, install.green, install.blue));
    return results;
}

void Platform::setCurrent(Platform* platform)
{
    g_current = platform;
}

} // namespace quilo
