// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Profile.h"
#include "core/RecordingStorage.h"
#include "core/SettingsManager.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quilo {
namespace {

using test::SettingsFixture;

// Started with this variable set, the test binary prints the id of its Everyday profile and exits
// before any test runs; the identity test starts it twice to compare two runs of a process.
constexpr const char* kPrintEverydayId = "QUILO_TEST_PRINT_EVERYDAY_ID";
[[maybe_unused]] const bool printEverydayIdAndExit = [] {
    if (std::getenv(kPrintEverydayId)) {
        std::printf("%s\n", Profile::everyday().id.toString().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
    return false;
}();

TEST(Profile, BuiltInProfilesInOnboardingOrder)
{
    struct Expected {
        const char* name;
        double brightness;
        double warmth;
        bool grayscale;
        bool breakTimer;
        std::int64_t interval;
        const char* icon;
        const char* summary;
    };
    const std::array<Expected, 3> expected{{
        {"Everyday", 0.75, 0.5, false, true, 20, "sun.max", "Balanced for daily use"},
        {"Night Owl", 0.4, 0.8, false, true, 30, "moon.stars", "Warmer & dimmer for night"},
        {"Focus", 0.6, 0.3, true, true, 25, "brain.head.profile", "Minimal distractions"},
    }};
    const auto& profiles = builtInProfiles();
    ASSERT_EQ(profiles.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Profile& p = profiles[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.brightness, e.brightness);
        EXPECT_EQ(p.warmth, e.warmth);
        EXPECT_EQ(p.grayscaleEnabled, e.grayscale);
        EXPECT_EQ(p.breakTimerEnabled, e.breakTimer);
        EXPECT_EQ(p.breakInterval, e.interval);
        EXPECT_TRUE(p.isBuiltIn);
        EXPECT_EQ(p.iconName(), e.icon);
        EXPECT_EQ(p.summary(), e.summary);
    }
    EXPECT_EQ(profiles[0], Profile::everyday());
    EXPECT_EQ(profiles[1], Profile::nightOwl());
    EXPECT_EQ(profiles[2], Profile::focus());
    EXPECT_NE(Profile::everyday().id, Profile::nightOwl().id);
    EXPECT_NE(Profile::nightOwl().id, Profile::focus().id);
    EXPECT_NE(Profile::everyday().id, Uuid());
}

TEST(Profile, NamesOutsideTheBuiltInSetGetTheFallbackTexts)
{
    for (const char* name : {"focus", "FOCUS", "Everyday ", "night owl", "NightOwl", ""}) {
        Profile p = Profile::focus();
        p.name = name;
        EXPECT_EQ(p.iconName(), "circle") << '"' << name << '"';
        EXPECT_EQ(p.summary(), "") << '"' << name << '"';
    }
}

TEST(Profile, EqualityComparesEveryField)
{
    const Profile base = Profile::nightOwl();
    std::vector<std::function<void(Profile&)>> changes{
        [](Profile& p) { p.id = Uuid::random(); },     [](Profile& p) { p.name = "Night Owl 2"; },
        [](Profile& p) { p.brightness += 0.01; },      [](Profile& p) { p.warmth -= 0.01; },
        [](Profile& p) { p.grayscaleEnabled = true; }, [](Profile& p) { p.breakTimerEnabled = false; },
        [](Profile& p) { p.breakInterval = 31; },      [](Profile& p) { p.isBuiltIn = false; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        Profile changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "field " << i;
    }
    EXPECT_EQ(Profile(base), base);
}

// Prints the Everyday id of a fresh run of this binary.
std::string everydayIdOfAnotherRun()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    path[length] = '\0';

    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);

    std::vector<std::string> environment{std::string(kPrintEverydayId) + "=1"};
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {path, nullptr};

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

TEST(Profile, BuiltInIdsAreNewInEveryRun)
{
    const std::string first = everydayIdOfAnotherRun();
    const std::string second = everydayIdOfAnotherRun();
    ASSERT_TRUE(Uuid::parse(first)) << first;
    ASSERT_TRUE(Uuid::parse(second)) << second;
    EXPECT_NE(first, second);
    EXPECT_NE(first, Profile::everyday().id.toString());
}

// Each of the six assignments reaches its subscribers and storage, in the documented order.
TEST(Profile, ApplyingCopiesSixValuesInOrderAndLeavesTheRestAlone)
{
    SettingsFixture f;
    SettingsManager& s = *f.settings;
    s.breakDurationSeconds = 45;
    s.autoWarmthEnabled = true;
    s.colorTemperatureNight = 3000;

    std::vector<Subscription> subscriptions;
    auto watch = [&](auto& property, const std::string& key) {
        subscriptions.push_back(property.changes([&f, key](const auto&) { f.log.push_back(key); }));
    };
    watch(s.unifiedBrightness, "unifiedBrightness");
    watch(s.warmthLevel, "warmthLevel");
    watch(s.grayscaleEnabled, "grayscaleEnabled");
    watch(s.breakTimerEnabled, "breakTimerEnabled");
    watch(s.breakIntervalMinutes, "breakIntervalMinutes");
    watch(s.activeProfileId, "activeProfileId");
    watch(s.breakDurationSeconds, "breakDurationSeconds");
    watch(s.autoWarmthEnabled, "autoWarmthEnabled");

    const std::vector<std::string> once{
        "unifiedBrightness",    "store unifiedBrightness",    "warmthLevel",       "store warmthLevel",
        "grayscaleEnabled",     "store grayscaleEnabled",     "breakTimerEnabled", "store breakTimerEnabled",
        "breakIntervalMinutes", "store breakIntervalMinutes", "activeProfileId",   "store activeProfileId",
    };
    const Profile& focus = Profile::focus();

    f.log.clear();
    s.applyProfile(focus);
    EXPECT_EQ(f.log, once);
    const DefaultsDictionary afterFirst = f.storage->values();

    // Applying again publishes every assignment again and stores the same values.
    f.log.clear();
    s.applyProfile(focus);
    EXPECT_EQ(f.log, once);
    EXPECT_EQ(f.storage->values(), afterFirst);

    EXPECT_EQ(s.unifiedBrightness.get(), 0.6);
    EXPECT_EQ(s.warmthLevel.get(), 0.3);
    EXPECT_TRUE(s.grayscaleEnabled.get());
    EXPECT_TRUE(s.breakTimerEnabled.get());
    EXPECT_EQ(s.breakIntervalMinutes.get(), 25);
    EXPECT_EQ(s.activeProfileId.get(), focus.id);
    EXPECT_EQ(*f.storage->value("activeProfileId"), DefaultsValue(focus.id.toString()));
    EXPECT_EQ(s.breakDurationSeconds.get(), 45);
    EXPECT_TRUE(s.autoWarmthEnabled.get());
    EXPECT_EQ(s.colorTemperatureNight.get(), 3000);
}

} // namespace
} // namespace quilo
