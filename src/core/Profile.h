// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quilo {

// A named starting style. Applying one copies its values into the settings once
// (SettingsManager::applyProfile); nothing tracks the profile afterwards and profiles are never
// stored.
struct Profile {
    Uuid id;
    std::string name;
    double brightness = 0.0;        // for unifiedBrightness, 0 to 1
    double warmth = 0.0;            // for warmthLevel, 0 to 1
    bool grayscaleEnabled = false;  // for grayscaleEnabled
    bool breakTimerEnabled = false; // for breakTimerEnabled
    std::int64_t breakInterval = 0; // minutes, for breakIntervalMinutes
    bool isBuiltIn = false;

    // The tray symbol and the one-line description, chosen by the exact name of a built-in
    // profile; any other name gets "circle" and an empty text.
    std::string iconName() const;
    std::string summary() const;

    // The built-in profiles. Each is made on first use with a fresh random id, so the ids
    // differ from one run to the next, and stays the same for the rest of the process.
    static const Profile& everyday();
    static const Profile& nightOwl();
    static const Profile& focus();

    friend bool operator==(const Profile&, const Profile&) = default;
};

// Everyday, Night Owl, Focus: the order the onboarding shows them in.
const std::vector<Profile>& builtInProfiles();

} // namespace quilo
