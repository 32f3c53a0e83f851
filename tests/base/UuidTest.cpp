// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <regex>

namespace quilo {
namespace {

TEST(Uuid, RandomIsVersionFourInCanonicalUpperCase)
{
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    EXPECT_NE(a, b);
    const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(a.toString(), canonical)) << a.toString();
    EXPECT_EQ(Uuid::parse(a.toString()), a);
}

TEST(Uuid, ParsingAcceptsEitherCaseAndRejectsEverythingElse)
{
    const auto lower = Uuid::parse("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->toString(), "1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    EXPECT_EQ(Uuid::parse("1B4E28BA-2fa1-11D2-883F-0016d3cca427"), lower);

    for (const char* bad :
         {"", "1b4e28ba2fa111d2883f0016d3cca427", "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}",
          "1b4e28ba-2fa1-11d2-883f-0016d3cca42", "1b4e28ba-2fa1-11d2-883f-0016d3cca4277",
          "1b4e28ba-2fa1-11d2-883f_0016d3cca427", "1b4e28bg-2fa1-11d2-883f-0016d3cca427",
          "1b4e28b-a2fa1-11d2-883f-0016d3cca427", " 1b4e28ba-2fa1-11d2-883f-0016d3cca427"}) {
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    }
}

} // namespace
} // namespace quilo
