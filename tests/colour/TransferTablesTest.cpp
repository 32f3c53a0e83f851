// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour/TransferTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace quilo {
namespace {

// Checks the arithmetic that turns a colour temperature, a dimming amount and a saturation into
// three 256-entry channel ramps. The gains from kelvinToRGB are tested first, against worked
// values and with extreme input. The tests of makeTransferTables then build on them: the last
// entry of a ramp shows the channel's final gain, because its input is 255/255 = 1. All calls
// depend on their arguments alone, so the tests need no fixture.
struct KelvinCase {
    int kelvin;
    float red;
    float green;
    float blue;
};

// Worked values to four decimals: both branches of each channel and the boundaries between
// them (t = 19 and 66, and one Kelvin past 6600).
const KelvinCase kKelvinCases[] = {
    {1000, 1.0f, 0.2664f, 0.0f},    {1900, 1.0f, 0.5167f, 0.0f},     {2000, 1.0f, 0.5367f, 0.0545f},
    {2700, 1.0f, 0.6538f, 0.3428f}, {3400, 1.0f, 0.7437f, 0.5301f},  {5000, 1.0f, 0.8942f, 0.8076f},
    {6500, 1.0f, 0.9965f, 0.9806f}, {6600, 1.0f, 1.0f, 1.0f},        {6601, 1.0f, 0.9868f, 1.0f},
    {7000, 0.9514f, 0.9496f, 1.0f}, {10000, 0.7910f, 0.8552f, 1.0f},
};

TEST(KelvinToRGB, MatchesTheWorkedValues)
{
    for (const KelvinCase& c : kKelvinCases) {
        SCOPED_TRACE(c.kelvin);
        const RgbGains rgb = kelvinToRGB(c.kelvin);
        // The tolerance is half a unit of the fourth decimal, matching the rounding of the table.
        EXPECT_NEAR(rgb.red, c.red, 5e-5);
        EXPECT_NEAR(rgb.green, c.green, 5e-5);
        EXPECT_NEAR(rgb.blue, c.blue, 5e-5);
    }
}

TEST(KelvinToRGB, AnyTemperatureGivesGainsInTheUnitRange)
{
    // The controller clamps to [1000, 10000] first, but the maths alone must not produce NaN
    // or values outside [0, 1]: the logarithm of 0 or of a negative temperature included.
    for (const int kelvin : {INT_MIN, -6500, -1, 0, 1, 500, 1899, 25000, 1'000'000, INT_MAX}) {
        SCOPED_TRACE(kelvin);
        const RgbGains rgb = kelvinToRGB(kelvin);
        for (const float gain : {rgb.red, rgb.green, rgb.blue}) {
            // The range checks would fail for NaN as well; this one names the cause.
            EXPECT_FALSE(std::isnan(gain));
            EXPECT_GE(gain, 0.0f);
            EXPECT_LE(gain, 1.0f);
        }
    }
}

TEST(MakeTransferTables, NeutralStateIsTheIdentityRamp)
{
    // At 6600 all three gains are 1, and dimming 0 with saturation 1 changes nothing. Entry i must
    // then be exactly i/255, which is why no tolerance is used.
    const ChannelTables tables = makeTransferTables(6600, 0.0f, 1.0f);
    // The sizes are asserted, not just expected, because the loop below indexes 256 entries.
    ASSERT_EQ(tables.red.size(), 256u);
    ASSERT_EQ(tables.green.size(), 256u);
    ASSERT_EQ(tables.blue.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        const float ramp = static_cast<float>(i) / 255.0f;
        EXPECT_EQ(tables.red[i], ramp) << i;
        EXPECT_EQ(tables.green[i], ramp) << i;
        EXPECT_EQ(tables.blue[i], ramp) << i;
    }
}

TEST(MakeTransferTables, DefaultTemperatureIsNotQuiteNeutral)
{
    const ChannelTables tables = makeTransferTables(6500, 0.0f, 1.0f);
    EXPECT_EQ(tables.red[255], 1.0f);
    EXPECT_NEAR(tables.green[255], 0.9965f, 5e-5);
    EXPECT_NEAR(tables.blue[255], 0.9806f, 5e-5);
}

TEST(MakeTransferTables, BlueIsBlackAtAndBelowTheLowerBlueBoundary)
{
    // The blue gain is 0 at 1900, and full saturation mixes in nothing from red or green, so the
    // whole ramp is 0.
    const ChannelTables at1900 = makeTransferTables(1900, 0.0f, 1.0f);
    for (const float v : at1900.blue)
        EXPECT_EQ(v, 0.0f);
    const ChannelTables at2000 = makeTransferTables(2000, 0.0f, 1.0f);
    EXPECT_NEAR(at2000.blue[255], 0.0545f, 5e-5);
}

TEST(MakeTransferTables, ZeroSaturationGivesThreeEqualLumaRamps)
{
    const RgbGains rgb = kelvinToRGB(3400);
    // For 3400 this is about 0.299 + 0.587 * 0.7437 + 0.114 * 0.5301 = 0.796. Dimming by 0.25
    // leaves 0.75 of it, so the ramps end near 0.597.
    const float luma = (0.299f * rgb.red + 0.587f * rgb.green) + 0.114f * rgb.blue;
    const ChannelTables tables = makeTransferTables(3400, 0.25f, 0.0f);
    EXPECT_EQ(tables.red, tables.green);
    EXPECT_EQ(tables.green, tables.blue);
    EXPECT_NEAR(tables.red[255], 0.75f * luma, 1e-6);
}

TEST(MakeTransferTables, SaturationOutsideTheUnitRangeIsClamped)
{
    // Whole tables are compared: -2 must act as 0 and 7 as 1.
    EXPECT_EQ(makeTransferTables(3400, 0.1f, -2.0f), makeTransferTables(3400, 0.1f, 0.0f));
    EXPECT_EQ(makeTransferTables(3400, 0.1f, 7.0f), makeTransferTables(3400, 0.1f, 1.0f));
}

TEST(MakeTransferTables, DimmingScalesEveryChannelAndFullDimmingIsBlack)
{
    const ChannelTables half = makeTransferTables(3400, 0.5f, 1.0f);
    EXPECT_EQ(half.red[0], 0.0f);
    // Red has gain 1 at 3400, so its last entry shows the dimming factor alone: 1 - 0.5.
    EXPECT_NEAR(half.red[255], 0.5f, 1e-6);
    EXPECT_NEAR(half.green[255], 0.5f * 0.7437f, 5e-5);
    EXPECT_NEAR(half.blue[255], 0.5f * 0.5301f, 5e-5);

    // Dimming 1 leaves a factor of 0, so every entry is black whatever the gains.
    const ChannelTables black = makeTransferTables(6500, 1.0f, 1.0f);
    for (const auto* table : {&black.red, &black.green, &black.blue}) {
        for (const float v : *table)
            EXPECT_EQ(v, 0.0f);
    }
}

} // namespace
} // namespace quilo
