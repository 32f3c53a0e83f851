// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a running Quilo in the crash-safety tests: opens the display the way the
// application does (with the guardian), dims every display, reports "ready <guardian pid>" on
// standard output and then waits. End-of-file on standard input is a clean quit; the tests
// usually end it with SIGKILL instead.
#include "base/VirtualRunLoop.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DISPLAY RUNTIME_DIR GUARDIAN GAIN\n", argv[0]);
        return 2;
    }
    quilo::VirtualRunLoop loop;
    quilo::X11Connection connection(loop, argv[1]);
    if (!connection.isUsable())
        return 3;
    quilo::X11DisplayServer displays(
        connection, loop, quilo::X11DisplayServer::Options{argv[2], argv[3], /*watchSleep=*/false});
    const float gain = std::strtof(argv[4], nullptr);
    std::vector<float> table(256);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = gain * float(i) / 255.0f;
    for (auto id : displays.activeDisplays()) {
        if (displays.setTransferTables(id, table, table, table) != 0)
            return 4;
    }
    std::printf("ready %d\n", static_cast<int>(displays.guardianPid()));
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    displays.shutdown();
    return 0;
}
