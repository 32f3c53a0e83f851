// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace quilo::test {

// The one QCoreApplication of the test process. Qt D-Bus and QProcess need an application object
// and an event loop; tests create it on first use (after the test main has set up the private
// HOME) and never destroy it, so no Qt object outlives it at exit.
inline QCoreApplication& qtTestApp()
{
    if (auto* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "quilo-test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

} // namespace quilo::test
