// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Command.h"

#include <gtest/gtest.h>

namespace quilo::cli {
namespace {

using Verb = Command::Verb;

// Checks how the words of a command line become a Command, and what the user is told when they do
// not. parseLevel() reads one value and reports failure by an empty result and a message;
// parseCommand() returns a command or an error. The tests are mostly tables of input and expected
// result, walked by one loop each. A Level is either absolute or a step, and applyTo() turns it
// into a final value.
TEST(CliCommandTest, LevelsAsWrittenAtATerminal)
{
    struct Case {
        const char* text;
        Level level;
    };
    for (const Case& c : std::vector<Case>{
             {"30%", {0.30, false}},
             {"0.3", {0.3, false}},
             {"0", {0, false}},
             {"100%", {1, false}},
             {"1", {1, false}},
             {"12.5%", {0.125, false}},
             {"+6%", {0.06, true}},
             {"-6%", {-0.06, true}},
             {"+0.1", {0.1, true}},
             {"-100%", {-1, true}},
         }) {
        // New for each case, so a message left by an earlier one cannot be mistaken for this
        // one's.
        std::string error;
        const auto level = parseLevel(c.text, error);
        ASSERT_TRUE(level.has_value()) << c.text << ": " << error;
        EXPECT_NEAR(level->value, c.level.value, 1e-12) << c.text;
        // The sign makes the step: "1" is the level 1, while "+0.1" is relative to the current
        // level. Both percentages and fractions can be steps.
        EXPECT_EQ(level->relative, c.level.relative) << c.text;
    }
}

TEST(CliCommandTest, BadLevelsSayWhatIsWrong)
{
    // Several of these, such as "1e-1", "inf", "nan" and "0x1", are numbers to the C library's
    // strtod() but are refused here. The last four are well formed and fail on range: a level must
    // lie in 0 to 1, a step in -1 to 1.
    for (const char* text : {"", "%", "+", "abc", "30 %", "1e-1", "inf", "nan", "+nan", "0x1", "1.2.3",
                             "--5%", "30%%", "101%", "1.5", "+150%", "-2"}) {
        std::string error;
        EXPECT_EQ(parseLevel(text, error), std::nullopt) << text;
        EXPECT_NE(error, "") << text;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    std::string error;
    // The result is ignored, as the loop has covered refusal; this is about the wording.
    parseLevel("150%", error);
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

TEST(CliCommandTest, AStepStaysWithinTheRangeAndAnAbsoluteLevelIsItself)
{
    EXPECT_NEAR((Level{0.06, true}).applyTo(0.5), 0.56, 1e-12);
    EXPECT_NEAR((Level{-0.06, true}).applyTo(0.5), 0.44, 1e-12);
    // 0.98 + 0.06 would be 1.04 and is held at 1. The next line is the same at the lower end: 0.02
    // - 0.06 is held at 0. Clamping yields the exact bound, so no tolerance is needed.
    EXPECT_EQ((Level{0.06, true}).applyTo(0.98), 1.0);
    EXPECT_EQ((Level{-0.06, true}).applyTo(0.02), 0.0);
    EXPECT_EQ((Level{0.3, false}).applyTo(0.9), 0.3);
}

TEST(CliCommandTest, EveryCommandAndItsValues)
{
    struct Case {
        std::vector<std::string> words;
        Command command;
    };
    // The fields are verb, level and switch, so nullopt stands for the level where just a switch
    // is given. "break" leads to different verbs: skip and snooze have their own, while off and
    // toggle share one and differ in the switch.
    for (const Case& c : std::vector<Case>{
             {{"status"}, {Verb::status}},
             {{"brightness"}, {Verb::brightness}},
             {{"brightness", "30%"}, {Verb::brightness, Level{0.3, false}}},
             {{"brightness", "-6%"}, {Verb::brightness, Level{-0.06, true}}},
             {{"warmth"}, {Verb::warmth}},
             {{"warmth", "0.5"}, {Verb::warmth, Level{0.5, false}}},
             {{"warmth", "auto"}, {Verb::warmthAuto}},
             {{"warmth", "manual"}, {Verb::warmthManual}},
             {{"eye-relief"}, {Verb::eyeRelief}},
             {{"eye-relief", "on"}, {Verb::eyeRelief, std::nullopt, Switch::on}},
             {{"eye-relief", "off"}, {Verb::eyeRelief, std::nullopt, Switch::off}},
             {{"eye-relief", "toggle"}, {Verb::eyeRelief, std::nullopt, Switch::toggle}},
             {{"break"}, {Verb::breakStatus}},
             {{"break", "status"}, {Verb::breakStatus}},
             {{"break", "skip"}, {Verb::breakSkip}},
             {{"break", "snooze"}, {Verb::breakSnooze}},
             {{"break", "off"}, {Verb::breaks, std::nullopt, Switch::off}},
             {{"break", "toggle"}, {Verb::breaks, std::nullopt, Switch::toggle}},
             {{"popover"}, {Verb::popover}},
             {{"preferences"}, {Verb::preferences}},
             {{"quit"}, {Verb::quit}},
         }) {
        const Parsed parsed = parseCommand(c.words);
        // Stops before the dereference below if parsing failed, and shows why.
        ASSERT_TRUE(parsed.command.has_value()) << c.words[0] << ": " << parsed.error;
        EXPECT_EQ(*parsed.command, c.command) << c.words[0] << " " << (c.words.size() > 1 ? c.words[1] : "");
    }
}

TEST(CliCommandTest, MistakesGiveOneLineNamingTheProblem)
{
    struct Case {
        std::vector<std::string> words;
        const char* mentions;
    };
    // Words are quoted back in the error, so two cases test hostile lengths and bytes: the escape
    // character is shown as "?", which keeps it from acting on the terminal, and a word of 200
    // letters is cut and ends in "...".
    for (const Case& c : std::vector<Case>{
             {{"brightnes", "30%"}, "unknown command \"brightnes\""},
             {{"brightness", "bright"}, "\"bright\""},
             {{"brightness", "30%", "40%"}, "one value"},
             {{"warmth", "2"}, "out of range"},
             {{"eye-relief", "maybe"}, "on, off or toggle"},
             {{"eye-relief", "on", "off"}, "on, off or toggle"},
             {{"break", "later"}, "skip, snooze"},
             {{"break", "skip", "now"}, "skip, snooze"},
             {{"quit", "now"}, "takes no value"},
             {{"status", "all"}, "takes no value"},
             {{"brightness", std::string("\x1b[2J", 4)}, "\"?[2J\""},
             {{std::string(200, 'x')}, "...\""},
         }) {
        const Parsed parsed = parseCommand(c.words);
        EXPECT_EQ(parsed.command, std::nullopt) << c.words[0];
        // Searching backwards from position 0 can match just at the start, so this tests for a
        // prefix.
        EXPECT_EQ(parsed.error.rfind("quilo: ", 0), 0u) << parsed.error;
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
        EXPECT_LT(parsed.error.size(), 160u) << parsed.error;
    }
}

TEST(CliCommandTest, HelpNamesEveryCommandAndTheExitStatuses)
{
    const std::string help = commandsHelp();
    // The two spaces before the name look for the command's indented entry, not for a mention
    // inside a sentence.
    for (const char* name :
         {"status", "brightness", "warmth", "eye-relief", "break", "popover", "preferences", "quit"})
        EXPECT_NE(help.find("  " + std::string(name)), std::string::npos) << name;
    EXPECT_NE(help.find("3 Quilo is not running"), std::string::npos) << help;
}

} // namespace
} // namespace quilo::cli
