// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

namespace quilo {

class UiHost;
class Views;

// The name of the function the views module exports: `Views* quilo_make_views(UiHost&)`.
inline constexpr const char* viewsEntryPoint = "quilo_make_views";

// Where the views module is, as seen from the folder of the running program: the installed
// place (libdir/quilo beside bindir) first, then the program's own folder (the build tree).
// Empty when neither holds it.
QString viewsModulePath(const QString& applicationDirectory);

// Loads the views module and makes the windows with it. Null, with one line on standard error
// saying why, when the module is missing or does not load. Notes first which files the process
// had mapped, so that `returnViewsMemory` knows what came with the windows.
std::unique_ptr<Views> loadViewsModule(UiHost& host);

// Once the windows and their engine have gone: hands the heap's free memory back to the system
// and asks the kernel to reclaim the pages of every file mapped since the module was loaded (the
// module, Qt Quick, QML and their plugins and fonts; MADV_PAGEOUT keeps their contents, and the
// next window faults back in what it uses). What the tray uses while idle is left alone.
void returnViewsMemory();

} // namespace quilo
