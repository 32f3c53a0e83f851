// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SettingsManager.h"

#include "core/Profile.h"

namespace quilo {

namespace {

// Keys are the property names.
constexpr const char* kUnifiedBrightness = "unifiedBrightness";
constexpr const char* kWarmthLevel = "warmthLevel";
constexpr const char* kGrayscaleEnabled = "grayscaleEnabled";
constexpr const char* kBreakTimerEnabled = "breakTimerEnabled";
constexpr const char* kBreakIntervalMinutes = "breakIntervalMinutes";
constexpr const char* kBreakDurationSeconds = "breakDurationSeconds";
constexpr const char* kSuspendDuringMeetings = "suspendDuringMeetings";
constexpr const char* kAwayAfterSeconds = "awayAfterSeconds";
constexpr const char* kBreakHeadsUpEnabled = "breakHeadsUpEnabled";
constexpr const char* kBreakHeadsUpSeconds = "breakHeadsUpSeconds";
constexpr const char* kColorTemperatureDay = "colorTemperatureDay";
constexpr const char* kColorTemperatureNight = "colorTemperatureNight";
constexpr const char* kAutoWarmthEnabled = "autoWarmthEnabled";
constexpr const char* kLocationEnabled = "locationEnabled";
constexpr const char* kLaunchAtLogin = "launchAtLogin";
constexpr const char* kIsFirstLaunch = "isFirstLaunch";
constexpr const char* kAllowFullBlack = "allowFullBlack";
constexpr const char* kTakeOverDesktopSchedule = "takeOverDesktopSchedule";
constexpr const char* kMenuBarIcon = "menuBarIcon";
constexpr const char* kActiveProfileId = "activeProfileId";

constexpr double kDefaultBrightness = 0.75;
constexpr double kDefaultWarmth = 0.5;
constexpr std::int64_t kDefaultBreakInterval = 20;
constexpr std::int64_t kDefaultBreakDuration = 20;
// Two minutes without a key press or pointer motion: long enough for reading a page, short
// enough that stepping away from the desk is noticed.
constexpr std::int64_t kDefaultAwayAfter = 120;
// Half a minute: time to finish a sentence, or to snooze before the screen is covered.
constexpr std::int64_t kDefaultHeadsUp = 30;
constexpr std::int64_t kDefaultDayKelvin = 6500;
constexpr std::int64_t kDefaultNightKelvin = 2700;

} // namespace

DefaultsDictionary SettingsManager::registeredDefaults()
{
    return {
        {kUnifiedBrightness, kDefaultBrightness},
        {kWarmthLevel, kDefaultWarmth},
        {kGrayscaleEnabled, false},
        {kBreakTimerEnabled, true},
        {kBreakIntervalMinutes, kDefaultBreakInterval},
        {kBreakDurationSeconds, kDefaultBreakDuration},
        {kSuspendDuringMeetings, true},
        {kAwayAfterSeconds, kDefaultAwayAfter},
        {kBreakHeadsUpEnabled, false},
        {kBreakHeadsUpSeconds, kDefaultHeadsUp},
        {kColorTemperatureDay, kDefaultDayKelvin},
        {kColorTemperatureNight, kDefaultNightKelvin},
        {kAutoWarmthEnabled, true},
        {kLocationEnabled, false},
        {kLaunchAtLogin, false},
        {kIsFirstLaunch, true},
        {kAllowFullBlack, false},
        {kMenuBarIcon, std::string(rawValue(MenuBarIcon::eye))},
        {kTakeOverDesktopSchedule, false},
    };
}

bool SettingsManager::hasStoredBrightness() const
{
    return m_userDefaults.storedObject(kUnifiedBrightness).has_value();
}

std::vector<std::string> SettingsManager::storedKeys()
{
    std::vector<std::string> keys{kActiveProfileId};
    for (const auto& [key, value] : registeredDefaults())
        keys.push_back(key);
    return keys;
}

SettingsManager::SettingsManager(DefaultsDomain& userDefaults) : m_userDefaults(userDefaults)
{
    m_userDefaults.registerDefaults(registeredDefaults());

    // Loading assigns before the storage hooks exist, so reading a value never writes it back
    // (an unrecognised menuBarIcon string stays as stored) and nobody is subscribed yet.
    unifiedBrightness = m_userDefaults.doubleForKey(kUnifiedBrightness);
    warmthLevel = m_userDefaults.doubleForKey(kWarmthLevel);
    grayscaleEnabled = m_userDefaults.boolForKey(kGrayscaleEnabled);
    breakTimerEnabled = m_userDefaults.boolForKey(kBreakTimerEnabled);
    breakIntervalMinutes = m_userDefaults.integerForKey(kBreakIntervalMinutes);
    breakDurationSeconds = m_userDefaults.integerForKey(kBreakDurationSeconds);
    suspendDuringMeetings = m_userDefaults.boolForKey(kSuspendDuringMeetings);
    awayAfterSeconds = m_userDefaults.integerForKey(kAwayAfterSeconds);
    breakHeadsUpEnabled = m_userDefaults.boolForKey(kBreakHeadsUpEnabled);
    breakHeadsUpSeconds = m_userDefaults.integerForKey(kBreakHeadsUpSeconds);
    colorTemperatureDay = m_userDefaults.integerForKey(kColorTemperatureDay);
    colorTemperatureNight = m_userDefaults.integerForKey(kColorTemperatureNight);
    autoWarmthEnabled = m_userDefaults.boolForKey(kAutoWarmthEnabled);
    locationEnabled = m_userDefaults.boolForKey(kLocationEnabled);
    launchAtLogin = m_userDefaults.boolForKey(kLaunchAtLogin);
    isFirstLaunch = m_userDefaults.boolForKey(kIsFirstLaunch);
    allowFullBlack = m_userDefaults.boolForKey(kAllowFullBlack);

    const auto icon = m_userDefaults.stringForKey(kMenuBarIcon);
    menuBarIcon = (icon ? menuBarIconFromRawValue(*icon) : std::nullopt).value_or(MenuBarIcon::eye);
    takeOverDesktopSchedule = m_userDefaults.boolForKey(kTakeOverDesktopSchedule);

    installStorageHooks();

    // The profile id goes through the normal assignment path: a valid id is written back in
    // canonical form, and text that is not an id disappears from the domain.
    const auto idText = m_userDefaults.stringForKey(kActiveProfileId);
    activeProfileId = idText ? Uuid::parse(*idText) : std::nullopt;
}

void SettingsManager::installStorageHooks()
{
    // Published hands the hook the property's current value after every subscriber has run, so a
    // subscriber that assigns again during delivery still leaves the latest value stored.
    DefaultsDomain& d = m_userDefaults;
    auto storeDouble = [&d](const char* key) { return [&d, key](const double& v) { d.setDouble(key, v); }; };
    auto storeBool = [&d](const char* key) { return [&d, key](const bool& v) { d.setBool(key, v); }; };
    auto storeInteger = [&d](const char* key) {
        return [&d, key](const std::int64_t& v) { d.setInteger(key, v); };
    };

    unifiedBrightness.setAfterNotify(storeDouble(kUnifiedBrightness));
    warmthLevel.setAfterNotify(storeDouble(kWarmthLevel));
    grayscaleEnabled.setAfterNotify(storeBool(kGrayscaleEnabled));
    breakTimerEnabled.setAfterNotify(storeBool(kBreakTimerEnabled));
    breakIntervalMinutes.setAfterNotify(storeInteger(kBreakIntervalMinutes));
    breakDurationSeconds.setAfterNotify(storeInteger(kBreakDurationSeconds));
    suspendDuringMeetings.setAfterNotify(storeBool(kSuspendDuringMeetings));
    awayAfterSeconds.setAfterNotify(storeInteger(kAwayAfterSeconds));
    breakHeadsUpEnabled.setAfterNotify(storeBool(kBreakHeadsUpEnabled));
    breakHeadsUpSeconds.setAfterNotify(storeInteger(kBreakHeadsUpSeconds));
    colorTemperatureDay.setAfterNotify(storeInteger(kColorTemperatureDay));
    colorTemperatureNight.setAfterNotify(storeInteger(kColorTemperatureNight));
    autoWarmthEnabled.setAfterNotify(storeBool(kAutoWarmthEnabled));
    locationEnabled.setAfterNotify(storeBool(kLocationEnabled));
    launchAtLogin.setAfterNotify(storeBool(kLaunchAtLogin));
    isFirstLaunch.setAfterNotify(storeBool(kIsFirstLaunch));
    allowFullBlack.setAfterNotify(storeBool(kAllowFullBlack));
    menuBarIcon.setAfterNotify(
        [&d](const MenuBarIcon& icon) { d.setString(kMenuBarIcon, std::string(rawValue(icon))); });
    takeOverDesktopSchedule.setAfterNotify(storeBool(kTakeOverDesktopSchedule));
    activeProfileId.setAfterNotify([&d](const std::optional<Uuid>& id) {
        if (id)
            d.setString(kActiveProfileId, id->toString());
        else
            d.removeObject(kActiveProfileId);
    });
}

SettingsManager& SettingsManager::shared()
{
    static SettingsManager* instance = new SettingsManager(DefaultsDomain::standard());
    return *instance;
}

void SettingsManager::resetToDefaults()
{
    unifiedBrightness = kDefaultBrightness;
    warmthLevel = kDefaultWarmth;
    grayscaleEnabled = false;
    breakTimerEnabled = true;
    breakIntervalMinutes = kDefaultBreakInterval;
    breakDurationSeconds = kDefaultBreakDuration;
    suspendDuringMeetings = true;
    awayAfterSeconds = kDefaultAwayAfter;
    breakHeadsUpEnabled = false;
    breakHeadsUpSeconds = kDefaultHeadsUp;
    colorTemperatureDay = kDefaultDayKelvin;
    colorTemperatureNight = kDefaultNightKelvin;
    autoWarmthEnabled = true;
    locationEnabled = false;
    launchAtLogin = false;
    activeProfileId = std::nullopt;
    allowFullBlack = false;
    menuBarIcon = MenuBarIcon::eye;
    takeOverDesktopSchedule = false;
    // isFirstLaunch is left alone on purpose: a reset must not bring the onboarding back.
}

void SettingsManager::applyProfile(const Profile& profile)
{
    unifiedBrightness = profile.brightness;
    warmthLevel = profile.warmth;
    grayscaleEnabled = profile.grayscaleEnabled;
    breakTimerEnabled = profile.breakTimerEnabled;
    breakIntervalMinutes = profile.breakInterval;
    activeProfileId = profile.id;
}

std::string SettingsManager::warmthDescription() const
{
    const double w = warmthLevel;
    if (w < 0.33)
        return "Cool";
    if (w < 0.66)
        return "Neutral";
    return "Warm";
}

} // namespace quilo
