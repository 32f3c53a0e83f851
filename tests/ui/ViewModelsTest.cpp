// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/VirtualRunLoop.h"
#include "core/SettingsManager.h"
#include "platform/sim/SimUpdater.h"
#include "ui/BreakTimerModel.h"
#include "ui/PopoverModel.h"
#include "ui/SettingsModel.h"
#include "ui/UpdateWindowModel.h"
#include "ui/UpdatesModel.h"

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
    BreakTimerModel model(BreakTimerSource::of(state, loop));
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

// The About tab's controls: the switches show the updater's flags as read at the last reload
// and write through; "Check for Updates Now" is a no-op while the updater cannot check.
TEST_F(ModelsFixture, UpdatesModelMirrorsTheUpdatersFlags)
{
    UpdatesModel model(updater);
    EXPECT_TRUE(model.automaticallyChecksForUpdates());
    EXPECT_FALSE(model.automaticallyDownloadsUpdates());
    EXPECT_FALSE(model.updatesComeFromDistribution());

    model.setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(updater.automaticallyDownloadsUpdates());
    updater.setAutomaticallyChecksForUpdates(false); // changed elsewhere: seen at the next reload
    EXPECT_TRUE(model.automaticallyChecksForUpdates());
    model.reload();
    EXPECT_FALSE(model.automaticallyChecksForUpdates());
    EXPECT_TRUE(model.automaticallyDownloadsUpdates()); // switching checks off keeps the download flag

    EXPECT_TRUE(model.canCheckForUpdates());
    updater.setCanCheckForUpdates(false);
    loop.runPosted();
    EXPECT_FALSE(model.canCheckForUpdates());
    model.checkForUpdates();
    EXPECT_EQ(updater.checkCount(), 0);
    updater.setCanCheckForUpdates(true);
    loop.runPosted();
    model.checkForUpdates();
    EXPECT_EQ(updater.checkCount(), 1);
}

// The update window offers only what its state allows: Download while a release is on offer,
// its release notes then, the saved file's folder once downloaded.
TEST(UpdateWindowModel, ButtonsActOnlyInTheirState)
{
    using Kind = UpdatePromptState::Kind;
    int downloads = 0;
    std::vector<QString> opened;
    UpdateWindowModel model(UpdateWindowModel::Actions{.download = [&] { ++downloads; },
                                                       .close = {},
                                                       .openUrl = [&](const QString& url) {
                                                           opened.push_back(url);
                                                           return true;
                                                       }});
    struct Case {
        UpdatePromptState state;
        QString title;
        int downloads;
        std::vector<QString> opened;
    };
    const std::vector<Case> cases = {
        {{.kind = Kind::checking}, "Checking for updates…", 0, {}},
        {{.kind = Kind::available, .version = "1.10", .build = "7", .releaseNotesUrl = "https://quilo.app/n"},
         "Quilo 1.10 is available",
         1,
         {"https://quilo.app/n"}},
        {{.kind = Kind::upToDate, .version = "1.9"}, "You're up to date", 0, {}},
        {{.kind = Kind::failed, .message = "no"}, "Could not check for updates", 0, {}},
        {{.kind = Kind::downloading, .version = "1.10", .progress = 0.5}, "Downloading Quilo 1.10…", 0, {}},
        {{.kind = Kind::downloadFailed, .message = "bad hash"}, "The download failed", 0, {}},
        {{.kind = Kind::downloaded, .version = "1.10", .message = "/home/u/Downloads/q.deb"},
         "Quilo 1.10 is downloaded",
         0,
         {"file:///home/u/Downloads"}},
        {{.kind = Kind::fromDistribution}, "Updates come from your distribution", 0, {}},
    };
    for (const Case& c : cases) {
        downloads = 0;
        opened.clear();
        model.setState(c.state);
        EXPECT_EQ(model.title(), c.title);
        model.download();
        model.openReleaseNotes();
        model.showSavedFile();
        EXPECT_EQ(downloads, c.downloads) << c.title.toStdString();
        EXPECT_EQ(opened, c.opened) << c.title.toStdString();
    }
}

} // namespace
} // namespace quilo
