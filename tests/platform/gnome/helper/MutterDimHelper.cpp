// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a running Quilo on GNOME in the crash-safety tests: reaches Mutter on the given
// bus the way the application does (with the guardian), dims every display, reports
// "ready <guardian pid>" on standard output once the tables are sent and then runs its loop.
// The tests end it with SIGKILL; SIGTERM is a clean quit.
#include "app/QtRunLoop.h"
#include "platform/gnome/MutterCrashSafety.h"
#include "platform/gnome/MutterDisplayServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s BUS_ADDRESS RUNTIME_DIR GUARDIAN\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    quilo::QtRunLoop loop;
    const QString address = QString::fromLocal8Bit(argv[1]);
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("quilo-helper"));
    if (!bus.isConnected())
        return 3;
    quilo::MutterDisplayServer displays(bus, loop);
    quilo::MutterCrashSafety safety(displays, {argv[2], argv[3], argv[1], -1});
    std::vector<float> table(256);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = 0.3f * float(i) / 255.0f;
    bool dimmed = false;
    auto reports = displays.onScreenParametersChanged([&] {
        if (dimmed)
            return;
        dimmed = true;
        for (auto id : displays.activeDisplays()) {
            if (displays.setTransferTables(id, table, table, table) != 0)
                QCoreApplication::exit(4);
        }
        std::printf("ready %d\n", static_cast<int>(safety.guardianPid()));
        std::fflush(stdout);
    });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    const int status = app.exec();
    displays.restoreCalibration();
    safety.shutdown();
    return status;
}
