// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Command.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quilo::cli {
namespace {

// Longest value echoed back in an error: the words come from a terminal or a key binding.
constexpr std::size_t maxEchoed = 40;

std::string quoted(std::string_view text)
{
    std::string shown(text.substr(0, maxEchoed));
    if (text.size() > maxEchoed)
        shown += "...";
    // Control characters would reach the terminal that shows the error.
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; },
        '?');
    return "\"" + shown + "\"";
}

std::optional<Switch> parseSwitch(std::string_view word)
{
    if (word == "on")
        return Switch::on;
    if (word == "off")
        return Switch::off;
    if (word == "toggle")
        return Switch::toggle;
    return std::nullopt;
}

Parsed usage(std::string message)
{
    return Parsed{std::nullopt, "quilo: " + std::move(message) + " (see quilo --help)"};
}

Parsed command(Command::Verb verb, std::optional<Level> level = {}, std::optional<Switch> toggle = {})
{
    return Parsed{Command{verb, level, toggle}, {}};
}

// `name` [level]: shows without a value, sets with one.
Parsed levelCommand(Command::Verb verb, const std::vector<std::string>& words)
{
    if (words.size() == 1)
        return command(verb);
    if (words.size() > 2)
        return usage(words[0] + " takes one value, not " + std::to_string(words.size() - 1));
    std::string error;
    const auto level = parseLevel(words[1], error);
    if (!level)
        return usage(words[0] + ": " + error);
    return command(verb, level);
}

// `name` [on|off|toggle]: shows without a word, switches with one.
Parsed switchCommand(Command::Verb verb, const std::vector<std::string>& words)
{
    if (words.size() == 1)
        return command(verb);
    const auto toggle = parseSwitch(words[1]);
    if (words.size() > 2 || !toggle)
        return usage(words[0] + " takes on, off or toggle, not " + quoted(words[1]));
    return command(verb, std::nullopt, toggle);
}

Parsed breakCommand(const std::vector<std::string>& words)
{
    if (words.size() == 1)
        return command(Command::Verb::breakStatus);
    if (words.size() == 2) {
        const std::string& word = words[1];
        if (word == "skip")
            return command(Command::Verb::breakSkip);
        if (word == "snooze")
            return command(Command::Verb::breakSnooze);
        if (word == "status")
            return command(Command::Verb::breakStatus);
        if (auto toggle = parseSwitch(word))
            return command(Command::Verb::breaks, std::nullopt, toggle);
    }
    return usage("break takes skip, snooze, status, on, off or toggle, not " + quoted(words[1]));
}

} // namespace

double Level::applyTo(double current) const
{
    return relative ? std::clamp(current + value, 0.0, 1.0) : value;
}

std::optional<Level> parseLevel(std::string_view text, std::string& error)
{
    const std::string_view original = text;
    Level level;
    double sign = 1;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        level.relative = true;
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    const bool percent = !text.empty() && text.back() == '%';
    if (percent)
        text.remove_suffix(1);
    double number = 0;
    // Digits and a point only: from_chars would also take "inf", "nan" and exponents.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
    const auto [end, problem] = plain ? std::from_chars(text.data(), text.data() + text.size(), number)
                                      : std::from_chars_result{text.data(), std::errc::invalid_argument};
    if (!plain || problem != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) {
        error = "not a level: " + quoted(original) + " (write 30%, 0.3, +6% or -6%)";
        return std::nullopt;
    }
    if (percent)
        number /= 100;
    if (number > 1) {
        error = "out of range: " + quoted(original) + " (0% to 100%, or 0 to 1)";
        return std::nullopt;
    }
    level.value = sign * number;
    return level;
}

Parsed parseCommand(const std::vector<std::string>& words)
{
    using Verb = Command::Verb;
    if (words.empty())
        return usage("no command");
    const std::string& name = words[0];
    const auto noValue = [&](Verb verb) {
        return words.size() == 1 ? command(verb) : usage(name + " takes no value");
    };
    if (name == "status")
        return noValue(Verb::status);
    if (name == "brightness")
        return levelCommand(Verb::brightness, words);
    if (name == "warmth") {
        if (words.size() == 2 && words[1] == "auto")
            return command(Verb::warmthAuto);
        if (words.size() == 2 && words[1] == "manual")
            return command(Verb::warmthManual);
        return levelCommand(Verb::warmth, words);
    }
    if (name == "eye-relief")
        return switchCommand(Verb::eyeRelief, words);
    if (name == "break")
        return breakCommand(words);
    if (name == "popover")
        return noValue(Verb::popover);
    if (name == "preferences")
        return noValue(Verb::preferences);
    if (name == "quit")
        return noValue(Verb::quit);
    return usage("unknown command " + quoted(name));
}

std::string commandsHelp()
{
    return "Commands (to the running Quilo, for scripts and key bindings):\n"
           "  status                      brightness, warmth, Eye Relief and breaks at a glance\n"
           "  brightness [LEVEL]          show or set the brightness of every screen\n"
           "  warmth [LEVEL|auto|manual]  show or set the warmth (a level means manual warmth)\n"
           "  eye-relief [on|off|toggle]  show or switch the grayscale mode\n"
           "  break [status]              the break timer's state and seconds left\n"
           "  break skip|snooze           skip the next or running break, or snooze it\n"
           "  break on|off|toggle         switch the break reminders\n"
           "  popover                     open the popover\n"
           "  preferences                 open the preferences\n"
           "  quit                        quit Quilo\n"
           "\n"
           "LEVEL is 30% or 0.3, or a step from the current value: +6%, -6%, +0.1.\n"
           "\n"
           "Exit status: 0 done, 1 Quilo answered with an error or not at all, 2 a bad command\n"
           "or value, 3 Quilo is not running.\n";
}

} // namespace quilo::cli
