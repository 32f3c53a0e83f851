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
// saying why, when the module is missing or does not load.
std::unique_ptr<Views> loadViewsModule(UiHost& host);

} // namespace quilo
