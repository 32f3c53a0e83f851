// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/GammaRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quilo {
namespace {

std::vector<float> identity(std::size_t n)
{
    std::vector<float> t(n);
    for (std::size_t i = 0; i < n; ++i)
        t[i] = float(i) / float(n - 1);
    return t;
}

// The ramp an ideal resampler gives for the identity: j/(size-1) scaled to 16 bits.
std::uint16_t ideal(std::size_t j, std::size_t size)
{
    return static_cast<std::uint16_t>(std::lround(double(j) / double(size - 1) * 65535.0));
}

TEST(GammaRamp, TheIdentityResamplesToTheIdentityAtEveryHardwareSize)
{
    const auto table = identity(256);
    for (std::size_t size : {std::size_t(256), std::size_t(1024), std::size_t(4096), std::size_t(262145),
                             std::size_t(2), std::size_t(17)}) {
        const auto ramp = resampleTable(table, size);
        ASSERT_EQ(ramp.size(), size);
        EXPECT_EQ(ramp.front(), 0u) << size;
        EXPECT_EQ(ramp.back(), 65535u) << size;
        int worst = 0;
        for (std::size_t j = 0; j < size; ++j)
            worst = std::max(worst, std::abs(int(ramp[j]) - int(ideal(j, size))));
        // Float entries i/255 carry about 1e-7 of error: at most one 16-bit step.
        EXPECT_LE(worst, 1) << size;
    }
}

struct InterpolationCase {
    std::vector<float> table;
    std::size_t size;
    std::vector<std::uint16_t> expected;
};

TEST(GammaRamp, InterpolatesLinearlyAndClamps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const InterpolationCase cases[] = {
        // Two entries stretched to five: quarter steps.
        {{0.0f, 1.0f}, 5, {0, 16384, 32768, 49151, 65535}},
        // A bend in the middle is followed exactly at the table's own points.
        {{0.0f, 1.0f, 0.0f}, 5, {0, 32768, 65535, 32768, 0}},
        // Shrinking 4 entries to 2 keeps the end points.
        {{0.1f, 0.9f, 0.2f, 0.5f}, 2, {6554, 32768}},
        // Out of range and NaN become 0..1 before interpolating; NaN is black.
        {{-1.0f, 2.0f}, 3, {0, 32768, 65535}},
        {{nan, 1.0f}, 3, {0, 32768, 65535}},
        // A ramp of one entry takes the first; none is empty.
        {{0.5f, 1.0f}, 1, {32768}},
        {{0.5f, 1.0f}, 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resampleTable(c.table, c.size), c.expected) << "size " << c.size;
    }
}

TEST(GammaRamp, ADimmedTableScalesEveryChannelOnItsOwn)
{
    std::vector<float> red = identity(256), green = identity(256), blue = identity(256);
    for (auto& v : green)
        v *= 0.5f;
    for (auto& v : blue)
        v = 0.0f;
    const GammaRamp ramp = makeGammaRamp(red, green, blue, 1024);
    ASSERT_EQ(ramp.size(), 1024u);
    EXPECT_EQ(ramp.red.back(), 65535u);
    EXPECT_EQ(ramp.green.back(), 32768u);
    EXPECT_EQ(ramp.blue.back(), 0u);
    EXPECT_NEAR(ramp.green[512], 0.5 * 512.0 / 1023.0 * 65535.0, 1.0);
}

} // namespace
} // namespace quilo
