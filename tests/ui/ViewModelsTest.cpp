// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/VirtualRunLoop.h"
#include "core/SettingsManager.h"
#include "platform/sim/SimUpdater.h"
#include "ui/BreakTimerModel.h"
#include "ui/PopoverModel.h"
#include "ui/SettingsModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace quilo {
namespace {

struct ModelsFixture : testing::Test {
    DefaultsDomain domain{std::make_shared<MemoryDefaultsStorage>()};
    SettingsManager settings{domain};
    VirtualRunLoop loop;
    SimUpdater updater{loop};
};

// Changes made elsewhere (the brightness keys, a profile) must redraw the views, also an
// assignment of the value already there; writes from the views must reach the store.
TEST_F(ModelsFixture, SettingsModelFollowsAndWritesTheStore)
{
    SettingsModel model(settings);
    QSignalSpy brightness(&model, &SettingsModel::unifiedBrightnessChanged);
    QSignalSpy grayscale(&model, &SettingsModel::grayscaleEnabledChanged);

    settings.unifiedBrightness = 0.3;
    settings.unifiedBrightness = 0.3;
    EXPECT_EQ(brightness.count(), 2);
    EXPECT_DOUBLE_EQ(model.unifiedBrightness(), 0.3);

    model.setGrayscaleEnabled(true);
    EXPECT_TRUE(settings.grayscaleEnabled.get());
    EXPECT_EQ(grayscale.count(), 1);
    EXPECT_TRUE(domain.boolForKey("grayscaleEnabled"));

    model.setWarmthLevel(0.8);
    EXPECT_DOUBLE_EQ(settings.warmthLevel.get(), 0.8);
    settings.breakDurationSeconds = std::int64_t{1} << 40;
    EXPECT_EQ(model.breakDurationSeconds(), 2147483647);
}

TEST_F(ModelsFixture, BreakTimerModelPublishesEveryTick)
{
    Published<BreakState> state{BreakState::idle()};
    BreakTimerModel model(state);
    QSignalSpy changed(&model, &BreakTimerModel::stateChanged);
    EXPECT_EQ(model.kind(), BreakTimerModel::Kind::Idle);
    EXPECT_EQ(model.statusText(), "Off");

    state = BreakState::active(20);
    state = BreakState::active(20);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(model.isActive());
    EXPECT_DOUBLE_EQ(model.timeRemaining(), 20);
    EXPECT_EQ(model.countdownText(), "20s");
    EXPECT_EQ(model.statusText(), "Break: 20s");

    state = BreakState::paused(PauseReason::meeting);
    EXPECT_EQ(model.kind(), BreakTimerModel::Kind::Paused);
    EXPECT_DOUBLE_EQ(model.timeRemaining(), 0);
}

TEST_F(ModelsFixture, PopoverModelMirrorsTheUpdaterFromItsFirstValue)
{
    updater.setCanCheckForUpdates(false);
    loop.runPosted();
    int preferences = 0, quits = 0;
    PopoverModel model(updater, {[&] { ++preferences; }, [&] { ++quits; }});
    QSignalSpy changed(&model, &PopoverModel::canCheckForUpdatesChanged);
    EXPECT_FALSE(model.canCheckForUpdates());

    // Disabled: a click already on its way checks nothing.
    model.checkForUpdates();
    EXPECT_EQ(updater.checkCount(), 0);

    updater.setCanCheckForUpdates(true);
    loop.runPosted();
    EXPECT_TRUE(model.canCheckForUpdates());
    EXPECT_EQ(changed.count(), 1);
    model.checkForUpdates();
    EXPECT_EQ(updater.checkCount(), 1);

    model.showPreferences();
    model.quit();
    EXPECT_EQ(preferences, 1);
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace quilo
