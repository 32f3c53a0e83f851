// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever bytes another client writes into a name property come out as valid, bounded UTF-8.
#include "platform/common/PropertyText.h"

#include <gtest/gtest.h>

#include <string>

namespace quilo {
namespace {

using namespace std::string_literals;

struct TextCase {
    const char* what;
    std::string bytes;
    std::size_t maxBytes;
    std::string expected;
};

class PropertyTextUtf8Test : public testing::TestWithParam<TextCase> {};

TEST_P(PropertyTextUtf8Test, GivesValidBoundedText)
{
    const auto& c = GetParam();
    const auto text = PropertyText::fromUtf8(c.bytes, c.maxBytes);
    EXPECT_EQ(text, c.expected) << c.what;
    EXPECT_TRUE(PropertyText::isValidUtf8(text)) << c.what;
    EXPECT_LE(text.size(), c.maxBytes) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyTextUtf8Test,
    testing::Values(TextCase{"plain", "Zoom Meeting", 100, "Zoom Meeting"},
                    TextCase{"multi-byte", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80", 100,
                             "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
                    TextCase{"stray continuation byte",
                             "a\x80"
                             "b",
                             100,
                             "a\xef\xbf\xbd"
                             "b"},
                    TextCase{"Latin-1 byte", "caf\xe9", 100, "caf\xef\xbf\xbd"},
                    TextCase{"overlong slash", "\xc0\xaf", 100, "\xef\xbf\xbd\xef\xbf\xbd"},
                    TextCase{"surrogate", "\xed\xa0\x80", 100, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
                    TextCase{"beyond U+10FFFF", "\xf4\x90\x80\x80", 100,
                             "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
                    TextCase{"cut short at the end", "ab\xe2\x82", 100, "ab\xef\xbf\xbd\xef\xbf\xbd"},
                    TextCase{"embedded NUL ends the text", "one\0two"s, 100, "one"},
                    TextCase{"control characters", "a\nb\tc\x1b[2J", 100, "a b c [2J"},
                    TextCase{"cut on a character boundary", "ab\xe2\x82\xac", 4, "ab"},
                    TextCase{"empty", "", 100, ""}));

TEST(PropertyTextTest, HugeInputIsCutToTheLimit)
{
    const std::string huge(4 * 1024 * 1024, '\xff');
    const auto text = PropertyText::fromUtf8(huge, PropertyText::maxNameBytes);
    EXPECT_LE(text.size(), PropertyText::maxNameBytes);
    EXPECT_TRUE(PropertyText::isValidUtf8(text));
}

TEST(PropertyTextTest, Latin1IsReadByteForByteUnlessItIsValidUtf8)
{
    EXPECT_EQ(PropertyText::fromLatin1("caf\xe9", 100), "caf\xc3\xa9");
    EXPECT_EQ(PropertyText::fromLatin1OrUtf8("caf\xe9", 100), "caf\xc3\xa9");
    EXPECT_EQ(PropertyText::fromLatin1OrUtf8("caf\xc3\xa9", 100), "caf\xc3\xa9");
    EXPECT_EQ(PropertyText::fromLatin1("\xe9\xe9\xe9", 5), "\xc3\xa9\xc3\xa9");
}

} // namespace
} // namespace quilo
