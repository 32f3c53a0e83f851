// SPDX-License-Identifier: GPL-3.0-or-later
// The views module's one entry point, which the program looks up when its first window opens.
#include "ui/QuickViews.h"

extern "C" __attribute__((visibility("default"))) quilo::Views* quilo_make_views(quilo::UiHost& host)
{
    return quilo::makeQuickViews(host).release();
}
