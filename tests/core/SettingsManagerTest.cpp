// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SettingsManager.h"
#include "core/RecordingStorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace quilo {
namespace {

using test::SettingsFixture;

// The keys every assignment path writes, in the order of the settings table.
const std::vector<std::string> kStoredKeys{
    "unifiedBrightness",    "warmthLevel",          "grayscaleEnabled",        "breakTimerEnabled",
    "breakIntervalMinutes", "breakDurationSeconds", "suspendDuringMeetings",   "awayAfterSeconds",
    "breakHeadsUpEnabled",  "breakHeadsUpSeconds",  "colorTemperatureDay",     "colorTemperatureNight",
    "autoWarmthEnabled",    "locationEnabled",      "launchAtLogin",           "isFirstLaunch",
    "allowFullBlack",       "menuBarIcon",          "takeOverDesktopSchedule", "activeProfileId",
};

void expectDefaults(const SettingsManager& s)
{
    EXPECT_EQ(s.unifiedBrightness.get(), 0.75);
    EXPECT_EQ(s.warmthLevel.get(), 0.5);
    EXPECT_FALSE(s.grayscaleEnabled.get());
    EXPECT_TRUE(s.breakTimerEnabled.get());
    EXPECT_EQ(s.breakIntervalMinutes.get(), 20);
    EXPECT_EQ(s.breakDurationSeconds.get(), 20);
    EXPECT_TRUE(s.suspendDuringMeetings.get());
    EXPECT_EQ(s.awayAfterSeconds.get(), 120);
    EXPECT_FALSE(s.breakHeadsUpEnabled.get());
    EXPECT_EQ(s.breakHeadsUpSeconds.get(), 30);
    EXPECT_EQ(s.colorTemperatureDay.get(), 6500);
    EXPECT_EQ(s.colorTemperatureNight.get(), 2700);
    EXPECT_TRUE(s.autoWarmthEnabled.get());
    EXPECT_FALSE(s.locationEnabled.get());
    EXPECT_FALSE(s.launchAtLogin.get());
    EXPECT_FALSE(s.allowFullBlack.get());
    EXPECT_EQ(s.menuBarIcon.get(), MenuBarIcon::eye);
    EXPECT_FALSE(s.takeOverDesktopSchedule.get());
    EXPECT_EQ(s.activeProfileId.get(), std::nullopt);
}

TEST(MenuBarIcon, RawValuesParseExactlyAndInOrder)
{
    std::vector<std::string_view> raw;
    for (MenuBarIcon icon : allMenuBarIcons) {
        raw.push_back(rawValue(icon));
        EXPECT_EQ(menuBarIconFromRawValue(rawValue(icon)), icon);
    }
    EXPECT_EQ(raw, (std::vector<std::string_view>{"eye", "leaf", "sparkles"}));
    for (std::string_view text : {"Leaf", "EYE", " leaf", "leaf ", "", "star"})
        EXPECT_EQ(menuBarIconFromRawValue(text), std::nullopt) << '"' << text << '"';
}

TEST(SettingsManager, FreshDomainGivesTheDefaultsAndStoresNothing)
{
    SettingsFixture f;
    expectDefaults(*f.settings);
    EXPECT_TRUE(f.settings->isFirstLaunch.get());
    // Registered defaults answer reads but are never written to storage.
    EXPECT_TRUE(f.storage->values().empty());
    for (const auto& key : kStoredKeys)
        EXPECT_EQ(f.domain->storedObject(key), std::nullopt) << key;
    EXPECT_EQ(f.domain->object("activeProfileId"), std::nullopt) << "no default is registered for the id";
    EXPECT_EQ(f.domain->object("menuBarIcon"), DefaultsValue(std::string("eye")));
}

// Values written by another program or by hand: wrong types read by the conversion rules, and
// out-of-range values are published unchanged (consumers clamp). Loading never rewrites them.
TEST(SettingsManager, StoredValuesLoadByTheConversionRulesWithoutClamping)
{
    struct Case {
        const char* key;
        DefaultsValue stored;
        std::function<void(const SettingsManager&)> check;
    };
    const std::vector<Case> cases{
        {"breakIntervalMinutes", std::string("12"),
         [](auto& s) { EXPECT_EQ(s.breakIntervalMinutes.get(), 12); }},
        {"grayscaleEnabled", std::string("YES"), [](auto& s) { EXPECT_TRUE(s.grayscaleEnabled.get()); }},
        {"breakTimerEnabled", std::string("false"), [](auto& s) { EXPECT_FALSE(s.breakTimerEnabled.get()); }},
        {"launchAtLogin", std::int64_t{1}, [](auto& s) { EXPECT_TRUE(s.launchAtLogin.get()); }},
        {"unifiedBrightness", std::string("0.3"), [](auto& s) { EXPECT_EQ(s.unifiedBrightness.get(), 0.3); }},
        {"warmthLevel", std::int64_t{1}, [](auto& s) { EXPECT_EQ(s.warmthLevel.get(), 1.0); }},
        {"colorTemperatureDay", 5000.9, [](auto& s) { EXPECT_EQ(s.colorTemperatureDay.get(), 5000); }},
        // Unconvertible text falls back to the registered default.
        {"breakDurationSeconds", std::string("soon"),
         [](auto& s) { EXPECT_EQ(s.breakDurationSeconds.get(), 20); }},
        {"unifiedBrightness", 1.4, [](auto& s) { EXPECT_EQ(s.unifiedBrightness.get(), 1.4); }},
        {"warmthLevel", -0.2, [](auto& s) { EXPECT_EQ(s.warmthLevel.get(), -0.2); }},
        {"breakIntervalMinutes", std::int64_t{-5},
         [](auto& s) { EXPECT_EQ(s.breakIntervalMinutes.get(), -5); }},
        {"colorTemperatureNight", std::int64_t{100000},
         [](auto& s) { EXPECT_EQ(s.colorTemperatureNight.get(), 100000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SettingsFixture f({{c.key, c.stored}});
        c.check(*f.settings);
        EXPECT_EQ(f.storage->values(), (DefaultsDictionary{{c.key, c.stored}}));
    }
}

TEST(SettingsManager, MenuBarIconLoadsOnlyAnExactRawValueAndKeepsTheStoredText)
{
    const std::vector<std::pair<DefaultsValue, MenuBarIcon>> cases{
        {std::string("leaf"), MenuBarIcon::leaf}, {std::string("sparkles"), MenuBarIcon::sparkles},
        {std::string("Leaf"), MenuBarIcon::eye},  {std::string("LEAF"), MenuBarIcon::eye},
        {std::string("moon"), MenuBarIcon::eye},  {std::int64_t{1}, MenuBarIcon::eye},
    };
    for (const auto& [stored, expected] : cases) {
        SettingsFixture f({{"menuBarIcon", stored}});
        EXPECT_EQ(f.settings->menuBarIcon.get(), expected);
        EXPECT_EQ(*f.storage->value("menuBarIcon"), stored) << "loading must not rewrite the stored value";
    }

    SettingsFixture f({{"menuBarIcon", std::string("Leaf")}});
    f.settings->menuBarIcon = MenuBarIcon::sparkles;
    EXPECT_EQ(*f.storage->value("menuBarIcon"), DefaultsValue(std::string("sparkles")));
}

TEST(SettingsManager, ActiveProfileIdIsRewrittenCanonicallyOrRemoved)
{
    const std::string lower = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    const std::string upper = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

    SettingsFixture valid({{"activeProfileId", lower}});
    EXPECT_EQ(valid.settings->activeProfileId.get(), Uuid::parse(upper));
    EXPECT_EQ(*valid.storage->value("activeProfileId"), DefaultsValue(upper));

    for (const DefaultsValue& garbage :
         {DefaultsValue(std::string("not-a-uuid")), DefaultsValue(std::int64_t{7}),
          DefaultsValue(std::string(lower + "0"))}) {
        SettingsFixture f({{"activeProfileId", garbage}, {"warmthLevel", 0.9}});
        EXPECT_EQ(f.settings->activeProfileId.get(), std::nullopt);
        EXPECT_EQ(f.storage->value("activeProfileId"), nullptr);
        EXPECT_EQ(f.domain->object("activeProfileId"), std::nullopt);
        EXPECT_EQ(f.storage->values().size(), 1u) << "other keys stay";
    }
}

// Every kind of setting: the subscriber sees the new value in place while storage still holds
// the previous one, and the store is written right after, in the stored form of that kind.
template <typename T>
void expectNotifiedThenStored(SettingsFixture& f, Published<T>& property, const T& value,
                              const std::string& key, const std::optional<DefaultsValue>& storedForm)
{
    SCOPED_TRACE(key);
    f.log.clear();
    const auto before = f.domain->storedObject(key);
    int calls = 0;
    auto subscription = property.changes([&](const T& delivered) {
        ++calls;
        EXPECT_EQ(delivered, value);
        EXPECT_EQ(property.get(), value) << "the new value is in place for subscribers";
        EXPECT_EQ(f.domain->storedObject(key), before) << "subscribers run before the value is stored";
        f.log.push_back("notify " + key);
    });
    property = value;
    EXPECT_EQ(calls, 1);
    const std::string store = storedForm ? "store " + key : "remove " + key;
    EXPECT_EQ(f.log, (std::vector<std::string>{"notify " + key, store}));
    EXPECT_EQ(f.domain->storedObject(key), storedForm);
}

TEST(SettingsManager, AssignmentNotifiesSubscribersThenStoresInTheStoredForm)
{
    SettingsFixture f;
    SettingsManager& s = *f.settings;
    const Uuid id = Uuid::random();
    expectNotifiedThenStored(f, s.unifiedBrightness, 0.3, "unifiedBrightness", DefaultsValue(0.3));
    expectNotifiedThenStored(f, s.grayscaleEnabled, true, "grayscaleEnabled", DefaultsValue(true));
    expectNotifiedThenStored(f, s.breakIntervalMinutes, std::int64_t{45}, "breakIntervalMinutes",
                             DefaultsValue(std::int64_t{45}));
    expectNotifiedThenStored(f, s.menuBarIcon, MenuBarIcon::leaf, "menuBarIcon",
                             DefaultsValue(std::string("leaf")));
    expectNotifiedThenStored(f, s.activeProfileId, std::optional<Uuid>(id), "activeProfileId",
                             DefaultsValue(id.toString()));
    expectNotifiedThenStored(f, s.activeProfileId, std::optional<Uuid>(), "activeProfileId", std::nullopt);
}

TEST(SettingsManager, AssigningTheCurrentValueNotifiesAndStoresAgain)
{
    SettingsFixture f;
    int notified = 0;
    auto subscription = f.settings->unifiedBrightness.changes([&](double) { ++notified; });
    f.log.clear();
    f.settings->unifiedBrightness = 0.75;
    f.settings->unifiedBrightness = 0.75;
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(f.log, (std::vector<std::string>{"store unifiedBrightness", "store unifiedBrightness"}));
    EXPECT_EQ(*f.storage->value("unifiedBrightness"), DefaultsValue(0.75));
}

// A subscriber that assigns again while being notified: storage must end with the latest value,
// not with the one whose delivery finished last.
TEST(SettingsManager, ReassignmentDuringDeliveryLeavesTheLatestValueStored)
{
    SettingsFixture f;
    auto subscription = f.settings->breakIntervalMinutes.changes([&](std::int64_t minutes) {
        if (minutes < 1)
            f.settings->breakIntervalMinutes = 1;
    });
    f.settings->breakIntervalMinutes = 0;
    EXPECT_EQ(f.settings->breakIntervalMinutes.get(), 1);
    EXPECT_EQ(*f.storage->value("breakIntervalMinutes"), DefaultsValue(std::int64_t{1}));
}

TEST(SettingsManager, ValuesSurviveARestartOverTheSameStorage)
{
    SettingsFixture f;
    const Uuid id = Uuid::random();
    f.settings->unifiedBrightness = 0.2;
    f.settings->warmthLevel = 0.9;
    f.settings->allowFullBlack = true;
    f.settings->colorTemperatureNight = 3100;
    f.settings->isFirstLaunch = false;
    f.settings->menuBarIcon = MenuBarIcon::sparkles;
    f.settings->activeProfileId = id;

    SettingsManager& again = f.restart();
    EXPECT_EQ(again.unifiedBrightness.get(), 0.2);
    EXPECT_EQ(again.warmthLevel.get(), 0.9);
    EXPECT_TRUE(again.allowFullBlack.get());
    EXPECT_EQ(again.colorTemperatureNight.get(), 3100);
    EXPECT_FALSE(again.isFirstLaunch.get());
    EXPECT_EQ(again.menuBarIcon.get(), MenuBarIcon::sparkles);
    EXPECT_EQ(again.activeProfileId.get(), id);
}

TEST(SettingsManager, ResetAssignsEveryDefaultInOrderButLeavesFirstLaunch)
{
    SettingsFixture f;
    SettingsManager& s = *f.settings;
    s.unifiedBrightness = 0.1;
    s.warmthLevel = 0.9;
    s.grayscaleEnabled = true;
    s.breakTimerEnabled = false;
    s.breakIntervalMinutes = 45;
    s.breakDurationSeconds = 60;
    s.suspendDuringMeetings = false;
    s.awayAfterSeconds = 600;
    s.breakHeadsUpEnabled = true;
    s.breakHeadsUpSeconds = 10;
    s.colorTemperatureDay = 5000;
    s.colorTemperatureNight = 2000;
    s.autoWarmthEnabled = false;
    s.locationEnabled = true;
    s.launchAtLogin = true;
    s.isFirstLaunch = false;
    s.allowFullBlack = true;
    s.menuBarIcon = MenuBarIcon::leaf;
    s.takeOverDesktopSchedule = true;
    s.activeProfileId = Uuid::random();

    // Every setting logs its name when notified, so the log shows the order of assignment.
    std::vector<Subscription> subscriptions;
    auto watch = [&](auto& property, const std::string& key) {
        subscriptions.push_back(property.changes([&f, key](const auto&) { f.log.push_back(key); }));
    };
    watch(s.unifiedBrightness, "unifiedBrightness");
    watch(s.warmthLevel, "warmthLevel");
    watch(s.grayscaleEnabled, "grayscaleEnabled");
    watch(s.breakTimerEnabled, "breakTimerEnabled");
    watch(s.breakIntervalMinutes, "breakIntervalMinutes");
    watch(s.breakDurationSeconds, "breakDurationSeconds");
    watch(s.suspendDuringMeetings, "suspendDuringMeetings");
    watch(s.awayAfterSeconds, "awayAfterSeconds");
    watch(s.breakHeadsUpEnabled, "breakHeadsUpEnabled");
    watch(s.breakHeadsUpSeconds, "breakHeadsUpSeconds");
    watch(s.colorTemperatureDay, "colorTemperatureDay");
    watch(s.colorTemperatureNight, "colorTemperatureNight");
    watch(s.autoWarmthEnabled, "autoWarmthEnabled");
    watch(s.locationEnabled, "locationEnabled");
    watch(s.launchAtLogin, "launchAtLogin");
    watch(s.isFirstLaunch, "isFirstLaunch");
    watch(s.allowFullBlack, "allowFullBlack");
    watch(s.menuBarIcon, "menuBarIcon");
    watch(s.takeOverDesktopSchedule, "takeOverDesktopSchedule");
    watch(s.activeProfileId, "activeProfileId");

    f.log.clear();
    s.resetToDefaults();

    std::vector<std::string> expected;
    for (const char* key :
         {"unifiedBrightness", "warmthLevel", "grayscaleEnabled", "breakTimerEnabled", "breakIntervalMinutes",
          "breakDurationSeconds", "suspendDuringMeetings", "awayAfterSeconds", "breakHeadsUpEnabled",
          "breakHeadsUpSeconds", "colorTemperatureDay", "colorTemperatureNight", "autoWarmthEnabled",
          "locationEnabled", "launchAtLogin"}) {
        expected.push_back(key);
        expected.push_back(std::string("store ") + key);
    }
    for (const char* entry :
         {"activeProfileId", "remove activeProfileId", "allowFullBlack", "store allowFullBlack",
          "menuBarIcon", "store menuBarIcon", "takeOverDesktopSchedule", "store takeOverDesktopSchedule"})
        expected.push_back(entry);
    EXPECT_EQ(f.log, expected);

    expectDefaults(s);
    EXPECT_FALSE(s.isFirstLaunch.get());
    EXPECT_EQ(*f.storage->value("isFirstLaunch"), DefaultsValue(false));
    EXPECT_EQ(f.storage->value("activeProfileId"), nullptr);
    EXPECT_EQ(*f.storage->value("menuBarIcon"), DefaultsValue(std::string("eye")));
}

TEST(SettingsManager, WarmthDescriptionThresholds)
{
    const std::vector<std::pair<double, std::string>> cases{
        {-0.1, "Cool"},     {0.0, "Cool"},  {0.329, "Cool"}, {0.33, "Neutral"},
        {0.659, "Neutral"}, {0.66, "Warm"}, {1.0, "Warm"},   {1.4, "Warm"},
    };
    SettingsFixture f;
    for (const auto& [warmth, text] : cases) {
        f.settings->warmthLevel = warmth;
        EXPECT_EQ(f.settings->warmthDescription(), text) << warmth;
    }
}

} // namespace
} // namespace quilo
