// SPDX-License-Identifier: GPL-3.0-or-later
// The real quilo binary in a GNOME session: fakes of Mutter's display configuration and GNOME's
// colour daemon on the private session bus, Qt's offscreen platform for the windows. GNOME's
// backends speak only D-Bus, so no display server is started.
#include "E2eFixture.h"
#include "Scenario.h"
#include "colour/TransferTables.h"
#include "platform/gnome/FakeMutter.h"
#include "platform/gnome/NightLightBlend.h"

#include <signal.h>

#include <optional>

namespace quilo::test {
namespace {

// Two monitors of different gamma sizes, neither built in: all dimming is gamma dimming.
const std::vector<FakeMutter::Monitor> twoMonitors{{"DP-1", "DisplayPort", 51, 0, 0, 2560, 1440, true, 1024},
                                                   {"HDMI-1", "HDMI", 52, 2560, 0, 1920, 1080, false, 256}};

GammaRamp reference(int kelvin, float dimming, std::size_t size)
{
    const ChannelTables t = makeTransferTables(kelvin, dimming, 1.0f);
    return makeGammaRamp(t.red, t.green, t.blue, size);
}

class GnomeApplicationTest : public E2eFixture {
protected:
    void startDisplayServer() override {}
    std::map<std::string, std::string> displayEnvironment() const override
    {
        return {{"XDG_SESSION_TYPE", "wayland"},
                {"XDG_CURRENT_DESKTOP", "GNOME"},
                {"QUILO_SESSION", "gnome"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    void stopDisplayServer() override {}

    void startGnome()
    {
        m_mutter.emplace(bus().connect(), twoMonitors);
        m_nightLight.emplace(bus().connect());
        ASSERT_TRUE(m_mutter->isUp());
    }
    FakeMutter& mutter() { return *m_mutter; }
    FakeNightLight& nightLight() { return *m_nightLight; }

    // Waits until both CRTCs show the tables for `kelvin` and `dimming`.
    bool bothShow(int kelvin, float dimming)
    {
        return waitUntil([&] {
            return mutter().onScreen(0) == reference(kelvin, dimming, 1024) &&
                   mutter().onScreen(1) == reference(kelvin, dimming, 256);
        });
    }

private:
    std::optional<FakeMutter> m_mutter;
    std::optional<FakeNightLight> m_nightLight;
};

TEST_F(GnomeApplicationTest, StoredWarmthAndBrightnessReachMutterAndStackOnNightLight)
{
    startGnome();
    writeSettings(preparedSettings);
    QuiloProcess& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    // Mutter lists its monitors only in an asynchronous answer: the stored warmth must still
    // reach them, not only the brightness.
    EXPECT_TRUE(bothShow(kelvinFor(preparedWarmth), dimmingFor(preparedBrightness))) << quilo.standardError();

    ASSERT_EQ(setControlProperty(QStringLiteral("Brightness"), 0.3).toStdString(), "");
    EXPECT_TRUE(bothShow(kelvinFor(preparedWarmth), dimmingFor(0.3)));

    // GNOME's Night Light takes the warmth; Quilo's dimming stays on top of it.
    nightLight().set(true, 4000);
    const ChannelTables dimmed = makeTransferTables(kelvinFor(preparedWarmth), dimmingFor(0.3), 1.0f);
    const ChannelTables blended = blendWithNightLight(dimmed.red, dimmed.green, dimmed.blue, 4000);
    EXPECT_TRUE(waitUntil([&] {
        return mutter().onScreen(1) == makeGammaRamp(blended.red, blended.green, blended.blue, 256);
    }));
    nightLight().set(false, 6500);
    EXPECT_TRUE(bothShow(kelvinFor(preparedWarmth), dimmingFor(0.3)));

    // Killed without a goodbye: the guardian hands Mutter its own tables back.
    quilo.signal(SIGKILL);
    EXPECT_TRUE(waitUntil([&] {
        return mutter().onScreen(0) == FakeMutter::identity(1024) && mutter().onScreen(1) == FakeMutter::identity(256);
    })) << "the screens stay dimmed after a crash";
}

} // namespace
} // namespace quilo::test
