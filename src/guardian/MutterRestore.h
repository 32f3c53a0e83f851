// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/x11/SavedRampsFile.h"

#include <string>

namespace quilo {

// Puts `ramps` back on Mutter's CRTCs through org.gnome.Mutter.DisplayConfig on the session bus
// at `busAddress` (empty: the user's session bus), under Mutter's current serial. A CRTC whose
// gamma size is no longer the saved one's is skipped. False when Mutter could not be reached.
bool restoreThroughMutter(const std::string& busAddress, const CrtcRamps& ramps);

} // namespace quilo
