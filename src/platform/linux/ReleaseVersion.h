// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilo {

// A release version as the release feed and the build write it: dot-separated numbers
// ("1.9", "1.10", "2.0.1"), optionally followed by "-" and a pre-release label of dot-separated
// identifiers ("1.10-beta.2", "2.0-rc1"), optionally followed by "+" and build metadata that
// does not take part in the order.
//
// Ordering: the numbers compare one by one as numbers, a missing number counting as 0 ("1.10"
// after "1.9", "1.2" equal to "1.2.0"); a pre-release comes before the release it leads up to
// ("1.10-rc1" before "1.10"); pre-release labels compare identifier by identifier, numeric ones
// as numbers and before alphanumeric ones, a shorter label first when it is a prefix of the
// longer ("beta" before "beta.2" before "beta.11" before "rc").
class ReleaseVersion {
public:
    static constexpr std::size_t maxLength = 64;

    // None for anything else: empty parts, signs, letters among the numbers, white space,
    // numbers of more than nine digits, more than eight numbers, or text longer than maxLength.
    static std::optional<ReleaseVersion> parse(std::string_view text);

    bool isPreRelease() const { return !m_preRelease.empty(); }
    const std::string& text() const { return m_text; }

    friend std::strong_ordering operator<=>(const ReleaseVersion& a, const ReleaseVersion& b);
    friend bool operator==(const ReleaseVersion& a, const ReleaseVersion& b)
    {
        return (a <=> b) == std::strong_ordering::equal;
    }

private:
    std::string m_text;
    std::vector<std::uint32_t> m_numbers;
    std::vector<std::string> m_preRelease;
};

} // namespace quilo
