// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "app/cli/Command.h"

#include <algorithm>

namespace quilo {
namespace {

std::string kindNames()
{
    std::string names;
    for (const auto& info : sessionKinds()) {
        if (!names.empty())
            names += ", ";
        names += info.name;
    }
    return names;
}

bool takeSession(CommandLine& line, std::string_view value)
{
    line.session = parseSessionKind(value);
    if (!line.session)
        line.error =
            "quilo: unknown session kind \"" + std::string(value) + "\" (known: " + kindNames() + ")";
    return line.session.has_value();
}

} // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments)
{
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--session") {
            if (i + 1 == arguments.size()) {
                line.error = "quilo: --session needs a kind (" + kindNames() + ")";
                return line;
            }
            if (!takeSession(line, arguments[++i]))
                return line;
        } else if (argument.starts_with("--session=")) {
            if (!takeSession(line, argument.substr(std::string_view("--session=").size())))
                return line;
        } else if (argument == "--") {
            line.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            return line;
        } else if (argument.starts_with("-") && argument.size() > 1) {
            line.error = "quilo: unknown option \"" + std::string(argument) + "\" (see quilo --help)";
            return line;
        } else {
            line.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
            return line;
        }
    }
    return line;
}

std::string helpText(bool (*hasBackends)(SessionKind))
{
    std::string text = "Usage: quilo [options]\n"
                       "       quilo COMMAND [VALUE]\n"
                       "\n"
                       "Brightness, warmth and break reminders from the tray. A second start opens the\n"
                       "running instance's popover.\n"
                       "\n"
                       "Options:\n"
                       "  -h, --help         show this text and exit\n"
                       "  --version          show the version and exit\n"
                       "  --session KIND     use the backends of this session kind instead of the\n"
                       "                     detected one (also QUILO_SESSION=KIND; the option wins)\n"
                       "\n"
                       "Session kinds:\n";
    for (const auto& info : sessionKinds()) {
        std::string name(info.name);
        name.resize(std::max<std::size_t>(name.size() + 1, 10), ' ');
        text += "  " + name + std::string(info.description) +
                (hasBackends(info.kind) ? "" : " [not in this build yet]") + "\n";
    }
    text += "\n"
            "Without a choice, the kind follows WAYLAND_DISPLAY and the compositor's protocols,\n"
            "else DISPLAY.\n"
            "\n" +
            cli::commandsHelp();
    return text;
}

} // namespace quilo
