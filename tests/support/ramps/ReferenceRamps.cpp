// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ramps/ReferenceRamps.h"

#include "colour/TransferTables.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quilo::test {
namespace {

std::vector<std::uint16_t> scaled(const std::vector<float>& table, std::size_t size)
{
    std::vector<std::uint16_t> ramp(size);
    const std::size_t last = table.size() - 1;
    for (std::size_t j = 0; j < size; ++j) {
        const double x = size > 1 ? double(j) * double(last) / double(size - 1) : 0.0;
        const auto k = std::min(static_cast<std::size_t>(x), last - 1);
        const double frac = x - double(k);
        const auto unit = [](float v) { return std::clamp(double(v), 0.0, 1.0); };
        const double value = unit(table[k]) * (1.0 - frac) + unit(table[k + 1]) * frac;
        ramp[j] = static_cast<std::uint16_t>(std::lround(value * 65535.0));
    }
    return ramp;
}

} // namespace

GammaRamp expectedRamp(int kelvin, float dimming, float saturation, std::size_t size)
{
    const ChannelTables tables = makeTransferTables(kelvin, dimming, saturation);
    return {scaled(tables.red, size), scaled(tables.green, size), scaled(tables.blue, size)};
}

::testing::AssertionResult rampsMatch(const GammaRamp& actual, const GammaRamp& expected, int tolerance)
{
    if (actual.size() != expected.size() || actual.green.size() != expected.size() ||
        actual.blue.size() != expected.size())
        return ::testing::AssertionFailure()
               << "ramp size " << actual.size() << ", expected " << expected.size();
    const std::pair<const char*,
                    std::pair<const std::vector<std::uint16_t>*, const std::vector<std::uint16_t>*>>
        channels[] = {{"red", {&actual.red, &expected.red}},
                      {"green", {&actual.green, &expected.green}},
                      {"blue", {&actual.blue, &expected.blue}}};
    for (const auto& [name, pair] : channels) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const int a = (*pair.first)[i];
            const int e = (*pair.second)[i];
            if (std::abs(a - e) > tolerance)
                return ::testing::AssertionFailure()
                       << name << "[" << i << "] is " << a << ", expected " << e << " (of " << expected.size()
                       << " entries; " << name << "[" << expected.size() - 1 << "] is "
                       << (*pair.first)[expected.size() - 1] << ", expected "
                       << (*pair.second)[expected.size() - 1] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace quilo::test
