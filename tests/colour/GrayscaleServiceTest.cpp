// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/GrayscaleService.h"

#include "base/VirtualRunLoop.h"
#include "colour/GammaController.h"
#include "dimming/DisplayService.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quilo {
namespace {

constexpr DisplayId kDisplay = 7;

struct Event {
    double time; // seconds since the test began, to the millisecond
    std::string what;
    friend bool operator==(const Event&, const Event&) = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << e.time << " " << e.what;
}

std::string saturationText(float s)
{
    char text[32];
    std::snprintf(text, sizeof text, "saturation %.3f", static_cast<double>(s));
    return text;
}

// A fade of `from` to `to` starting at `start`: the start value at once, then 15 steps of
// 0.02 s.
std::vector<Event> fade(double start, float from, float to)
{
    std::vector<Event> events{{start, saturationText(from)}};
    for (int step = 1; step <= 15; ++step)
        events.push_back({std::round((start + 0.02 * step) * 1000.0) / 1000.0,
                          saturationText(from + (to - from) * static_cast<float>(step) / 15.0f)});
    return events;
}

// Forwards to the simulated display server and colour filter, writing every table install
// and filter call into one timeline as it happens, with its virtual time.
class Recorder : public DisplayServer, public ColorFilter {
public:
    Recorder(RunLoop& loop, SimDisplayServer& displays, SimColorFilter& filter)
        : m_loop(loop), m_displays(displays), m_filter(filter), m_start(loop.now())
    {
    }

    std::vector<Event> timeline;

    // DisplayServer
    std::vector<DisplayId> activeDisplays() const override { return m_displays.activeDisplays(); }
    Rect bounds(DisplayId id) const override { return m_displays.bounds(id); }
    bool isMain(DisplayId id) const override { return m_displays.isMain(id); }
    bool isBuiltIn(DisplayId id) const override { return m_displays.isBuiltIn(id); }
    std::optional<DisplayMode> currentMode(DisplayId id) const override { return m_displays.currentMode(id); }
    int setTransferTables(DisplayId id, std::span<const float> red, std::span<const float> green,
                          std::span<const float> blue) override
    {
        // At 6500 K the red gain is 1, so red[255] = s + (1 - s) * luma gives the saturation.
        const RgbGains rgb = kelvinToRGB(6500);
        const float luma = (0.299f * rgb.red + 0.587f * rgb.green) + 0.114f * rgb.blue;
        record(saturationText((red[255] - luma) / (1.0f - luma)));
        return m_displays.setTransferTables(id, red, green, blue);
    }
    void restoreCalibration() override { m_displays.restoreCalibration(); }
    [[nodiscard]] Subscription onScreenParametersChanged(std::function<void()> observer) override
    {
        return m_displays.onScreenParametersChanged(std::move(observer));
    }

    // ColorFilter
    bool isAvailable() const override { return m_filter.isAvailable(); }
    bool isEnabled() const override { return m_filter.isEnabled(); }
    ColorFilterType filterType() const override { return m_filter.filterType(); }
    void setFilterType(ColorFilterType type) override
    {
        record(type == ColorFilterType::grayscale ? "filter grayscale" : "filter other");
        m_filter.setFilterType(type);
    }
    void setEnabled(bool enabled) override
    {
        record(enabled ? "filter on" : "filter off");
        m_filter.setEnabled(enabled);
    }

private:
    void record(std::string what)
    {
        const double t = std::round(secondsBetween(m_start, m_loop.now()) * 1000.0) / 1000.0;
        timeline.push_back({t, std::move(what)});
    }

    RunLoop& m_loop;
    SimDisplayServer& m_displays;
    SimColorFilter& m_filter;
    TimePoint m_start;
};

class GrayscaleServiceTest : public ::testing::Test {
protected:
    GrayscaleServiceTest()
    {
        sim.displayServer.setDisplays(
            {SimDisplay{kDisplay, Rect{0, 0, 1920, 1080}, true, false, DisplayMode{1920, 1080}}});
        loop.runPosted();
        gamma.start();
    }

    std::unique_ptr<GrayscaleService> makeService()
    {
        return std::make_unique<GrayscaleService>(gamma, recorder, loop);
    }

    VirtualRunLoop loop;
    SimPlatform sim{loop};
    Recorder recorder{loop, sim.displayServer, sim.colorFilter};
    std::vector<Event>& timeline = recorder.timeline;
    DisplayService displayService{recorder};
    GammaController gamma{displayService, recorder};
};

TEST_F(GrayscaleServiceTest, CreationReadsAvailabilityAndTheSystemState)
{
    struct Case {
        const char* name;
        bool available;
        bool systemEnabled;
        ColorFilterType systemType;
        bool isAvailable;
        bool isEnabled;
    };
    const Case cases[] = {
        {"no colour filter", false, true, ColorFilterType::grayscale, false, false},
        {"filter off", true, false, ColorFilterType::grayscale, true, false},
        {"grayscale already on", true, true, ColorFilterType::grayscale, true, true},
        {"another filter on", true, true, ColorFilterType::other, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.colorFilter.setAvailable(c.available);
        sim.colorFilter.setSystemState(c.systemEnabled, c.systemType);
        const auto service = makeService();
        EXPECT_EQ(service->isAvailable(), c.isAvailable);
        EXPECT_EQ(service->isEnabled(), c.isEnabled);
    }
    // Creating changes nothing on screen.
    EXPECT_TRUE(sim.colorFilter.enableCalls().empty());
    EXPECT_TRUE(sim.displayServer.installs().empty());
}

TEST_F(GrayscaleServiceTest, TurningOnFadesToGreyThenHandsOverToTheFilter)
{
    const auto service = makeService();
    service->turnOn();
    EXPECT_TRUE(service->isEnabled());
    loop.advance(1.0);

    std::vector<Event> expected = fade(0.0, 1.0f, 0.0f);
    expected.push_back({0.3, "filter grayscale"});
    expected.push_back({0.3, "filter on"});
    expected.push_back({0.3, saturationText(1.0f)});
    EXPECT_EQ(timeline, expected);
    EXPECT_EQ(sim.colorFilter.filterType(), ColorFilterType::grayscale);
    EXPECT_TRUE(sim.colorFilter.isEnabled());
    EXPECT_EQ(gamma.currentSaturation().at(kDisplay), 1.0f);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(GrayscaleServiceTest, TurningOffSwitchesTheFilterOffThenFadesBackToColour)
{
    sim.colorFilter.setSystemState(true, ColorFilterType::grayscale);
    const auto service = makeService();
    service->turnOff();
    EXPECT_FALSE(service->isEnabled());
    EXPECT_FALSE(sim.colorFilter.isEnabled()) << "the filter goes off before the fade";
    loop.advance(1.0);

    std::vector<Event> expected{{0.0, "filter off"}};
    const std::vector<Event> back = fade(0.0, 0.0f, 1.0f);
    expected.insert(expected.end(), back.begin(), back.end());
    EXPECT_EQ(timeline, expected);
    EXPECT_EQ(gamma.currentSaturation().at(kDisplay), 1.0f);
}

TEST_F(GrayscaleServiceTest, TurningOffDuringTheFadeInReplacesItAndNeverSwitchesTheFilterOn)
{
    const auto service = makeService();
    service->turnOn();
    loop.advance(0.1);
    service->turnOff();
    loop.advance(1.0);

    // The immediate 1 and five steps, then the fade back from grey starting at 0.1 s.
    const std::vector<Event> into = fade(0.0, 1.0f, 0.0f);
    std::vector<Event> expected(into.begin(), into.begin() + 6);
    expected.push_back({0.1, "filter off"});
    const std::vector<Event> back = fade(0.1, 0.0f, 1.0f);
    expected.insert(expected.end(), back.begin(), back.end());
    EXPECT_EQ(timeline, expected);
    for (const bool on : sim.colorFilter.enableCalls())
        EXPECT_FALSE(on);
    EXPECT_EQ(gamma.currentSaturation().at(kDisplay), 1.0f);
}

TEST_F(GrayscaleServiceTest, EnableSwitchesTheFilterOnWithoutAFade)
{
    const auto service = makeService();
    service->enable();
    loop.advance(1.0);
    const std::vector<Event> expected{{0.0, "filter grayscale"}, {0.0, "filter on"}};
    EXPECT_EQ(timeline, expected);
    EXPECT_TRUE(service->isEnabled());
}

TEST_F(GrayscaleServiceTest, WithoutAColourFilterEveryRequestIsIgnored)
{
    sim.colorFilter.setAvailable(false);
    const auto service = makeService();
    service->enable();
    service->turnOn();
    loop.advance(0.5);
    service->turnOff();
    loop.advance(0.5);
    EXPECT_TRUE(timeline.empty());
    EXPECT_FALSE(service->isEnabled());
}

TEST_F(GrayscaleServiceTest, ATemperatureChangeDuringTheFadeKeepsTheFadesSaturation)
{
    const auto service = makeService();
    service->turnOn();
    loop.advance(0.1); // five steps
    gamma.setTemperature(3400);
    EXPECT_EQ(*sim.displayServer.installedTables(kDisplay),
              (TransferTables{makeTransferTables(3400, 0.0f, 1.0f - 5.0f / 15.0f).red,
                              makeTransferTables(3400, 0.0f, 1.0f - 5.0f / 15.0f).green,
                              makeTransferTables(3400, 0.0f, 1.0f - 5.0f / 15.0f).blue}));
    loop.advance(0.2);
    EXPECT_EQ(gamma.currentTemperature().at(kDisplay), 3400) << "the fade keeps the temperature";
}

TEST_F(GrayscaleServiceTest, AServiceDestroyedDuringAFadeStopsIt)
{
    auto service = makeService();
    service->turnOn();
    loop.advance(0.05);
    const std::size_t installs = sim.displayServer.installs().size();
    service.reset();
    loop.advance(1.0);
    EXPECT_EQ(sim.displayServer.installs().size(), installs);
    EXPECT_TRUE(sim.colorFilter.enableCalls().empty());
}

} // namespace
} // namespace quilo
