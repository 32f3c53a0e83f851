// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ReleaseVersion.h"
#include "platform/linux/ReleaseFeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilo {
namespace {

// Checks how release versions are parsed and ordered, and which release a feed offers to a given
// current version. The tests turn literals into versions through one helper, which records a
// failure on unparsable text but still returns a value, so the calling test runs on. The ordering
// tests come first because the feed test relies on that order to say what counts as newer.
ReleaseVersion v(const char* text)
{
    auto version = ReleaseVersion::parse(text);
    EXPECT_TRUE(version.has_value()) << text;
    // The fallback argument is evaluated on every call, even when parsing succeeded, so "0" must
    // itself always parse.
    return version.value_or(*ReleaseVersion::parse("0"));
}

TEST(ReleaseVersionTest, OrdersReleasesAndPreReleases)
{
    // Each version is after the one before it.
    const std::vector<const char*> ascending = {
        "0.9",      "1.0-alpha",  "1.0-alpha.1", "1.0-alpha.beta",
        "1.0-beta", "1.0-beta.2", "1.0-beta.11", "1.0-rc.1",
        "1.0",      "1.0.1",      "1.2",         "1.9",
        "1.10-rc1", "1.10",       "1.10.1",      "2.0",
        "10.0",
    };
    // Only neighbours are compared, so a new entry must go at its exact place in the list.
    for (std::size_t i = 1; i < ascending.size(); ++i) {
        EXPECT_LT(v(ascending[i - 1]), v(ascending[i])) << ascending[i - 1] << " < " << ascending[i];
        EXPECT_GT(v(ascending[i]), v(ascending[i - 1])) << ascending[i] << " > " << ascending[i - 1];
    }
    // Missing trailing components count as zero, build metadata does not affect equality, and
    // leading zeros are ignored in both release and pre-release numbers.
    EXPECT_EQ(v("1.2"), v("1.2.0"));
    EXPECT_EQ(v("1.2.0+build.7"), v("1.2"));
    EXPECT_EQ(v("1.02"), v("1.2"));
    EXPECT_EQ(v("1.0-rc.01"), v("1.0-rc.1"));
}

TEST(ReleaseVersionTest, RefusesGarbage)
{
    for (const char* text : {"",
                             "v1.2",
                             "1..2",
                             ".1",
                             "1.",
                             "1.2-",
                             "1.2+",
                             "-1",
                             "+1",
                             "1.x",
                             "1 .2",
                             " 1.2",
                             "1.2\n",
                             "1.2-rc..1",
                             "1.2-rc_1",
                             "1234567890.0",
                             "1.2.3.4.5.6.7.8.9",
                             "latest",
                             "1.2-\xc3\xa9",
                             "１.２"}) {
        EXPECT_FALSE(ReleaseVersion::parse(text).has_value()) << text;
    }
    EXPECT_FALSE(ReleaseVersion::parse(std::string(65, '1')).has_value());
    // The accepted extreme: nine digits in a component and eight components. The list above
    // refuses ten digits and nine components.
    EXPECT_TRUE(ReleaseVersion::parse("123456789.1.2.3.4.5.6.7").has_value());
}

TEST(ReleaseVersionTest, TheNewestReleaseIsOfferedAndPreReleasesOnlyToPreReleases)
{
    ReleaseFeed feed;
    // The newest entry is neither first nor last, so picking by position would fail.
    for (const char* text : {"1.9", "1.10", "2.0-beta.1", "1.2"}) {
        Release release;
        release.version = v(text);
        feed.releases.push_back(release);
    }
    struct Case {
        const char* current;
        const char* offered; // nullptr: nothing newer
    };
    // From 1.10 nothing is offered although 2.0-beta.1 is newer, while 1.10-rc.1 skips the final
    // 1.10 and gets 2.0-beta.1.
    for (const Case& c : std::vector<Case>{{"1.2", "1.10"},
                                           {"1.9.5", "1.10"},
                                           {"1.10", nullptr},
                                           {"3.0", nullptr},
                                           {"2.0-alpha", "2.0-beta.1"},
                                           {"1.10-rc.1", "2.0-beta.1"},
                                           {"2.0-beta.1", nullptr}}) {
        const auto offered = feed.newestAfter(v(c.current));
        ASSERT_EQ(offered.has_value(), c.offered != nullptr) << c.current;
        if (offered) {
            EXPECT_EQ(offered->version.text(), c.offered) << c.current;
        }
    }
}

} // namespace
} // namespace quilo
