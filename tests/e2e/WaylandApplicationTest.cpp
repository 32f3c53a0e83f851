// SPDX-License-Identifier: GPL-3.0-or-later
// The real quilo binary in a wlroots-style Wayland session: the test compositor with two
// outputs, a private session bus, Qt's offscreen platform for the windows. Quilo chooses the
// wlroots backends by itself from the compositor's globals.
#include "E2eFixture.h"
#include "Scenario.h"
#include "TestCompositorIn.h"

#include <signal.h>

#include <cstdlib>

namespace quilo::test {
namespace {

const std::vector<TestCompositor::OutputSpec> waylandOutputs{{"DP-1", 0, 0, 1920, 1080, 256},
                                                             {"HDMI-A-1", 1920, 0, 1280, 1024, 1024}};

class WaylandApplicationTest : public E2eFixture {
protected:
    void startDisplayServer() override
    {
        m_compositor = startTestCompositorIn(runtimeDirectory());
        ASSERT_TRUE(m_compositor->isRunning());
        for (const auto& spec : waylandOutputs)
            m_compositor->addOutput(spec);
    }
    std::map<std::string, std::string> displayEnvironment() const override
    {
        return {{"WAYLAND_DISPLAY", m_compositor->socketName()},
                {"XDG_SESSION_TYPE", "wayland"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    void stopDisplayServer() override { m_compositor.reset(); }

    TestCompositor& compositor() { return *m_compositor; }

    // Waits until the last table of every output is the one for `brightness` and `warmth`.
    ::testing::AssertionResult waitForTables(double brightness, double warmth, QuiloProcess& quilo)
    {
        std::string mismatch = "no table yet";
        const bool matched = waitUntil([&] {
            for (const auto& spec : waylandOutputs) {
                const auto tables = m_compositor->tablesFor(spec.name);
                if (tables.empty()) {
                    mismatch = spec.name + ": no table yet";
                    return false;
                }
                const GammaRamp seen{tables.back().red, tables.back().green, tables.back().blue};
                const auto expected =
                    expectedRamp(kelvinFor(warmth), dimmingFor(brightness), 1.0f, spec.gammaSize);
                if (auto result = rampsMatch(seen, expected, 0); !result) {
                    mismatch = spec.name + ": " + result.message();
                    return !quilo.isRunning();
                }
            }
            return true;
        });
        if (matched && quilo.isRunning())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the tables never became the expected ones; last seen on " << mismatch << " (quilo "
               << quilo.describeStatus() << "); its standard error:\n"
               << quilo.standardError();
    }

private:
    std::unique_ptr<TestCompositor> m_compositor;
};

TEST_F(WaylandApplicationTest, BrightnessAndWarmthFromTheControlInterfaceReachBothOutputs)
{
    writeSettings(preparedSettings);
    QuiloProcess& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    ASSERT_TRUE(waitForTables(preparedBrightness, preparedWarmth, quilo));

    ASSERT_EQ(setControlProperty(QStringLiteral("Brightness"), 0.3).toStdString(), "");
    EXPECT_TRUE(waitForTables(0.3, preparedWarmth, quilo));
    for (const auto& table : compositor().tables())
        EXPECT_TRUE(table.sealed) << table.output;
    EXPECT_EQ(compositor().protocolErrors(), std::vector<std::string>{});
    // Native backends, and an honest line for the one thing Wayland cannot give.
    const std::string said = quilo.standardError();
    EXPECT_EQ(said.find("XWayland"), std::string::npos) << said;
    EXPECT_NE(said.find("Wayland gives programs no key tap"), std::string::npos) << said;
}

// The compositor restores an output when its gamma control goes, also when quilo dies.
TEST_F(WaylandApplicationTest, KillingQuiloHandsTheOutputsBackToTheCompositor)
{
    writeSettings(preparedSettings);
    QuiloProcess& quilo = startQuilo();
    ASSERT_TRUE(waitForControlInterface(quilo));
    ASSERT_TRUE(waitForTables(preparedBrightness, preparedWarmth, quilo));
    for (const auto& spec : waylandOutputs)
        ASSERT_EQ(compositor().liveGammaControls(spec.name), 1) << spec.name;

    quilo.signal(SIGKILL);
    ASSERT_TRUE(quilo.waitForExit(exitDeadline));
    EXPECT_TRUE(TestCompositor::waitUntil([&] {
        for (const auto& spec : waylandOutputs) {
            if (compositor().liveGammaControls(spec.name) != 0 ||
                compositor().destroyedGammaControls(spec.name) < 1)
                return false;
        }
        return true;
    })) << "the gamma controls outlived quilo";
}

TEST_F(WaylandApplicationTest, QuitRestoresAndTheCompositorGoingAwayEndsQuiloWithOneLine)
{
    writeSettings(preparedSettings);
    {
        QuiloProcess& quilo = startQuilo("quit");
        ASSERT_TRUE(waitForControlInterface(quilo));
        ASSERT_TRUE(waitForTables(preparedBrightness, preparedWarmth, quilo));
        ASSERT_EQ(callControl(QStringLiteral("Quit")).toStdString(), "");
        ASSERT_TRUE(quilo.waitForExit(exitDeadline));
        EXPECT_TRUE(exitedWith(quilo.status(), 0)) << quilo.describeStatus() << "\n" << quilo.standardError();
        EXPECT_TRUE(TestCompositor::waitUntil([&] { return compositor().liveGammaControls("DP-1") == 0; }));
    }

    QuiloProcess& quilo = startQuilo("lost");
    ASSERT_TRUE(waitForControlInterface(quilo));
    compositor().stop();
    ASSERT_TRUE(quilo.waitForExit(exitDeadline)) << "quilo kept running without its compositor";
    const std::string said = quilo.standardError();
    const std::string line = "the Wayland compositor went away";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said more than once:\n" << said;
}

} // namespace
} // namespace quilo::test
