// SPDX-License-Identifier: GPL-3.0-or-later
// The real quilo binary in a KDE Plasma session: a Wayland compositor (the test compositor, for
// the connection only), a fake PowerDevil with a laptop panel and a DDC monitor on the private
// session bus, Qt's offscreen platform for the windows.
#include "E2eFixture.h"
#include "Scenario.h"
#include "TestCompositorIn.h"
#include "platform/linux/FakePowerDevil.h"

#include <cstdlib>

namespace quilo::test {
namespace {

const QString monitor = QStringLiteral("display0");
const QString panel = QStringLiteral("display1");

class KdeApplicationTest : public E2eFixture {
protected:
    void startDisplayServer() override
    {
        m_compositor = startTestCompositorIn(runtimeDirectory());
        ASSERT_TRUE(m_compositor->isRunning());
        m_compositor->addOutput({"eDP-1", 0, 0, 1920, 1080, 256});
    }
    std::map<std::string, std::string> displayEnvironment() const override
    {
        return {{"WAYLAND_DISPLAY", m_compositor->socketName()},
                {"XDG_SESSION_TYPE", "wayland"},
                {"XDG_CURRENT_DESKTOP", "KDE"},
                {"QUILO_SESSION", "kde"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    void stopDisplayServer() override { m_compositor.reset(); }

    void startPowerDevil()
    {
        m_powerDevil.emplace(bus().connect());
        m_powerDevil->add(monitor, {QStringLiteral("Dell U2720Q"), false, 100, 100});
        m_powerDevil->add(panel, {QStringLiteral("Built-in Screen"), true, 19200, 19200});
    }
    FakePowerDevil& powerDevil() { return *m_powerDevil; }

    bool levelsAre(int monitorLevel, int panelLevel)
    {
        return waitUntil([&] {
            return powerDevil().brightness(monitor) == monitorLevel &&
                   powerDevil().brightness(panel) == panelLevel;
        });
    }

private:
    std::unique_ptr<TestCompositor> m_compositor;
    std::optional<FakePowerDevil> m_powerDevil;
};

TEST_F(KdeApplicationTest, OneBrightnessDrivesEveryPlasmaDisplayAndPlasmasOwnChangesComeBack)
{
    startPowerDevil();
    writeSettings(preparedSettings);
    QuiloProcess& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    // 0.6 is a fifth of the way up Plasma's scale on both displays.
    ASSERT_TRUE(levelsAre(20, 3840)) << quilo.standardError();

    // Below the middle, both displays stay at Plasma's lowest level: there is no software dimming.
    ASSERT_EQ(setControlProperty(QStringLiteral("Brightness"), 0.3).toStdString(), "");
    EXPECT_TRUE(levelsAre(0, 0));
    ASSERT_EQ(setControlProperty(QStringLiteral("Brightness"), 1.0).toStdString(), "");
    EXPECT_TRUE(levelsAre(100, 19200));

    // The panel's keys in Plasma: Quilo's brightness follows, the monitor with it, and nothing
    // more is written to the panel.
    const std::size_t panelWrites = [&] {
        std::size_t n = 0;
        for (const auto& call : powerDevil().sets())
            n += call.path().endsWith(panel) ? 1 : 0;
        return n;
    }();
    powerDevil().changeElsewhere(panel, 9600);
    EXPECT_TRUE(waitUntil(
        [&] { return std::abs(controlProperty(QStringLiteral("Brightness")).toDouble() - 0.75) < 1e-3; }));
    EXPECT_TRUE(levelsAre(50, 9600));
    std::size_t panelWritesAfter = 0;
    for (const auto& call : powerDevil().sets())
        panelWritesAfter += call.path().endsWith(panel) ? 1 : 0;
    EXPECT_EQ(panelWritesAfter, panelWrites);

    const std::string said = quilo.standardError();
    EXPECT_NE(said.find("KWin gives programs no gamma tables"), std::string::npos) << said;
    EXPECT_EQ(said.find("XWayland"), std::string::npos) << said;
}

} // namespace
} // namespace quilo::test
