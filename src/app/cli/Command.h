// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilo::cli {

// What `quilo WORDS...` asks of the running instance. Plain C++: parsed before anything of Qt
// or the session is touched.

// The exit statuses of a command.
enum class Exit : int {
    ok = 0,
    failed = 1,     // the instance answered with an error, or did not answer
    usage = 2,      // an unknown command or a bad value
    notRunning = 3, // no Quilo on the session bus (or no session bus)
};

// A brightness or warmth as written: "30%", "0.3" (absolute, within 0–100 % / 0–1), or "+6%",
// "-0.06" (a step from the current value).
struct Level {
    double value = 0; // a fraction; the step's sign included
    bool relative = false;

    // The new value from `current`: a step is clamped to [0, 1], an absolute value is itself.
    double applyTo(double current) const;
    bool operator==(const Level&) const = default;
};

// One-line reason in `error` when `text` is not a level.
std::optional<Level> parseLevel(std::string_view text, std::string& error);

enum class Switch { on, off, toggle };

struct Command {
    enum class Verb {
        status,       // everything at a glance
        brightness,   // show, or set with `level`
        warmth,       // show, or set with `level` (which also means manual warmth)
        warmthAuto,   // follow sunrise and sunset
        warmthManual, // keep the manual level
        eyeRelief,    // show, or change with `toggle`
        breaks,       // show, or switch the reminders with `toggle`
        breakSkip,
        breakSnooze,
        breakStatus,
        popover,
        preferences,
        quit,
    };
    Verb verb = Verb::status;
    std::optional<Level> level{};
    std::optional<Switch> toggle{};
    bool operator==(const Command&) const = default;
};

struct Parsed {
    std::optional<Command> command{};
    std::string error{}; // set when there is no command: one line, starting "quilo: "
};

// `words`: everything after the options, the first being the command's name.
Parsed parseCommand(const std::vector<std::string>& words);

// The commands' part of `quilo --help`, ending in a newline.
std::string commandsHelp();

} // namespace quilo::cli
