// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DefaultsDomain.h"
#include "base/Published.h"
#include "base/Uuid.h"
#include "core/MenuBarIcon.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilo {

struct Profile;

// The user's settings while the process runs, and their only writer to storage. Each setting is
// a published property stored in the defaults domain under its own name. An assignment, also of
// the value already there, first notifies the property's subscribers (who read the new value),
// then writes the value to the domain. Values are neither clamped nor validated here: consumers
// clamp where a value's meaning needs it.
class SettingsManager {
public:
    // Registers the defaults with `userDefaults` and loads every setting from it.
    explicit SettingsManager(DefaultsDomain& userDefaults);
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // The process-wide instance over DefaultsDomain::standard(); made on first use, never
    // destroyed.
    static SettingsManager& shared();

    Published<double> unifiedBrightness;
    // Whether the storage held a brightness of its own (not only the default) when read.
    bool hasStoredBrightness() const;
    Published<double> warmthLevel;
    Published<bool> grayscaleEnabled;
    Published<bool> breakTimerEnabled;
    Published<std::int64_t> breakIntervalMinutes;
    Published<std::int64_t> breakDurationSeconds;
    Published<bool> suspendDuringMeetings;
    // Seconds without keyboard or pointer input after which the user counts as away (the break
    // countdown stops until they are back). Clamped where it is used.
    Published<std::int64_t> awayAfterSeconds;
    // A desktop notification this many seconds before a break, with the break's Skip and
    // Snooze actions (see BreakHeadsUp); off by default. The seconds are clamped where used.
    Published<bool> breakHeadsUpEnabled;
    Published<std::int64_t> breakHeadsUpSeconds;
    Published<std::int64_t> colorTemperatureDay;
    Published<std::int64_t> colorTemperatureNight;
    Published<bool> autoWarmthEnabled;
    Published<bool> locationEnabled;
    Published<bool> launchAtLogin;
    Published<bool> isFirstLaunch;
    Published<bool> allowFullBlack;
    Published<MenuBarIcon> menuBarIcon;
    // Whether Quilo may set the warmth while the desktop's own night-light schedule is on
    // (KDE Plasma's Night Light); off: that schedule is left alone.
    Published<bool> takeOverDesktopSchedule;
    // Stored as the canonical (upper-case) UUID text; none removes the key.
    Published<std::optional<Uuid>> activeProfileId;

    DefaultsDomain& userDefaults() const { return m_userDefaults; }

    // Assigns every default back (isFirstLaunch excepted, so the onboarding never returns), each
    // through the normal assignment path so subscribers see every change.
    void resetToDefaults();

    // Copies a preset's values into the settings, each through the normal assignment path.
    void applyProfile(const Profile& profile);

    // "Cool" below 0.33, "Neutral" below 0.66, otherwise "Warm".
    std::string warmthDescription() const;

    // The defaults registered with the domain: every key except activeProfileId.
    static DefaultsDictionary registeredDefaults();
    // Every key a setting is stored under (the registered ones and activeProfileId).
    static std::vector<std::string> storedKeys();

private:
    void installStorageHooks();

    DefaultsDomain& m_userDefaults;
};

} // namespace quilo
