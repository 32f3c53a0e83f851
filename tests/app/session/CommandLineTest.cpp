// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace quilo {
namespace {

CommandLine parse(std::vector<const char*> arguments)
{
    return parseCommandLine(arguments);
}

TEST(CommandLineTest, SessionKindInBothSpellings)
{
    EXPECT_EQ(parse({"--session", "wlroots"}).session, SessionKind::wlroots);
    EXPECT_EQ(parse({"--session=x11"}).session, SessionKind::x11);
    EXPECT_EQ(parse({}).session, std::nullopt);
}

TEST(CommandLineTest, MistakesGiveOneLineAndNoKind)
{
    for (const auto& arguments : std::vector<std::vector<const char*>>{
             {"--session"}, {"--session", "weston"}, {"--session="}, {"--frobnicate"}, {"-x"}}) {
        const CommandLine line = parse(arguments);
        EXPECT_NE(line.error, "") << arguments.front();
        EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
        EXPECT_EQ(line.session, std::nullopt) << arguments.front();
    }
    EXPECT_NE(parse({"--session", "weston"}).error.find("wlroots"), std::string::npos)
        << "the error lists the known kinds";
}

TEST(CommandLineTest, WordsAfterTheOptionsAreACommand)
{
    const CommandLine line = parse({"--session", "x11", "brightness", "30%", "--verbose"});
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.words, (std::vector<std::string>{"brightness", "30%", "--verbose"}));
    EXPECT_EQ(parse({"--", "--help"}).words, std::vector<std::string>{"--help"});
    EXPECT_FALSE(parse({"--", "--help"}).help);
}

TEST(CommandLineTest, HelpListsEveryKindAndMarksTheMissingOnes)
{
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_FALSE(parse({"--help"}).version);
    const std::string text = helpText([](SessionKind kind) { return kind == SessionKind::x11; });
    for (const auto& info : sessionKinds())
        EXPECT_NE(text.find("  " + std::string(info.name) + " "), std::string::npos) << info.name;
    EXPECT_NE(text.find("QUILO_SESSION"), std::string::npos);
    EXPECT_NE(text.find("gnome     GNOME on Wayland (Mutter) [not in this build yet]"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("X11 or XWayland (RandR gamma, XInput2 keys, EWMH windows) ["), std::string::npos);
}

} // namespace
} // namespace quilo
