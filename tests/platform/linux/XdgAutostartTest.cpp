// SPDX-License-Identifier: GPL-3.0-or-later
// The autostart entry in a temporary XDG_CONFIG_HOME (the test main gives each process its own).
#include "platform/linux/XdgAutostart.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace quilo {
namespace {

namespace fs = std::filesystem;

// Checks that XdgAutostart writes, reads back and removes its desktop entry correctly, using real
// files under a temporary config directory. The tests go through registerLoginItem, status and
// unregisterLoginItem, then look at the file itself with readText and entryValue. writeText plays
// the part of other tools that edit the entry, or puts something in the way to force a failure.
// parseExec undoes the escaping independently, so the Exec line is judged by the program it would
// start and not by its exact spelling. Registering and unregistering return an empty optional on
// success and an error with a description otherwise.
std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    // Makes missing parents too, so a test can place an entry before anything was registered. It
    // is also how a folder comes to stand at the entry's own path in the failure test.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << text;
}

// The value of `key` in the [Desktop Entry] group, as written (no unescaping).
std::optional<std::string> entryValue(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    std::string line;
    bool inGroup = false;
    // Overwritten by each match, so the last of several equal keys counts.
    std::optional<std::string> value;
    // Every line starting with a bracket opens or closes the group, so keys of other groups are
    // skipped. The key must be followed directly by the equals sign: "Hidden = true" would not be
    // found here, though status() has to understand it.
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.rfind(key + "=", 0) == 0)
            value = line.substr(key.size() + 1);
    }
    return value;
}

// How a session manager turns an Exec value back into its program, following the desktop
// entry rules: the string escapes are undone first (`\\` → `\`, `\s` → space, ...), then the
// quoting (inside double quotes a backslash escapes `"`, backtick, `$` and `\`), then the field
// codes (`%%` → `%`; any other field code would be a fault here). Returns the arguments, or none
// when the value is malformed.
std::optional<std::vector<std::string>> parseExec(const std::string& value)
{
    // First pass, over the whole value. It has to come before the quoting, because a backslash
    // meant for the quoting rules is itself doubled in the file: `\\$` becomes `\$` here and `$`
    // in the next pass.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            unescaped += value[i];
            continue;
        }
        // A backslash as the last character escapes nothing, so the value is malformed.
        if (++i == value.size())
            return std::nullopt;
        switch (value[i]) {
        case '\\':
            unescaped += '\\';
            break;
        case 's':
            unescaped += ' ';
            break;
        case 'n':
            unescaped += '\n';
            break;
        case 't':
            unescaped += '\t';
            break;
        case 'r':
            unescaped += '\r';
            break;
        default:
            // An unknown escape keeps its backslash, so `\$` reaches the second pass unchanged.
            unescaped += '\\';
            unescaped += value[i];
            break; // left for the quoting rules
        }
    }
    std::vector<std::string> args;
    std::string current;
    // Tells an empty quoted argument from no argument at all: `""` gives one empty string, while a
    // run of spaces gives nothing.
    bool inArg = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (c == ' ') {
            if (inArg)
                args.push_back(current);
            current.clear();
            inArg = false;
        } else if (c == '"') {
            inArg = true;
            // Stops on the closing quote, which the outer loop then steps over. The argument stays
            // open after it, so `a"b c"d` is the single argument `ab cd`.
            for (++i; i < unescaped.size() && unescaped[i] != '"'; ++i) {
                if (unescaped[i] == '\\') {
                    if (++i == unescaped.size())
                        return std::nullopt;
                    // Only these four characters may follow a backslash inside quotes. Anything
                    // else makes the whole value malformed.
                    if (std::string("\"`$\\").find(unescaped[i]) == std::string::npos)
                        return std::nullopt;
                }
                current += unescaped[i];
            }
            if (i == unescaped.size())
                return std::nullopt; // unterminated quote
        } else {
            // Outside quotes every reserved character is an error.
            if (std::string("\t\n'\\><~|&;$*?#()`").find(c) != std::string::npos)
                return std::nullopt;
            inArg = true;
            current += c;
        }
    }
    // The last argument has no space after it to close it, so it is added here.
    if (inArg)
        args.push_back(current);
    // Third pass, on the finished arguments: `100%%` becomes `100%`, while a lone percent sign, or
    // one before another character as in `%f`, rejects the value.
    for (std::string& arg : args) {
        std::string out;
        for (std::size_t i = 0; i < arg.size(); ++i) {
            if (arg[i] != '%') {
                out += arg[i];
                continue;
            }
            if (i + 1 < arg.size() && arg[i + 1] == '%') {
                out += '%';
                // Steps over the second percent sign, so that it is not taken as the start of
                // another code.
                ++i;
            } else {
                return std::nullopt;
            }
        }
        arg = out;
    }
    return args;
}

class XdgAutostartTest : public ::testing::Test {
protected:
    fs::path entryPath() const { return config.path() / "autostart" / "quilo.desktop"; }
    // Gives both the program and the config directory explicitly. Only the first test uses the
    // default constructor and so the process environment.
    XdgAutostart autostart(const std::string& executable = "/usr/bin/quilo") const
    {
        return XdgAutostart(QString::fromStdString(executable),
                            QString::fromStdString(config.path().string()));
    }

    test::TempDir config;
};

TEST_F(XdgAutostartTest, DefaultsToThisBinaryUnderXdgConfigHome)
{
    XdgAutostart fromEnvironment;
    // The variable must be set, as the test main does, because getenv returns null for a missing
    // one and a string cannot be built from that.
    const std::string configHome = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(fromEnvironment.filePath().toStdString(), configHome + "/autostart/quilo.desktop");
    const fs::path executable = fromEnvironment.executable().toStdString();
    EXPECT_TRUE(executable.is_absolute());
    // Compares the files and not the spelling of their paths, so a symlink on the way to the
    // binary does no harm.
    EXPECT_TRUE(fs::equivalent(executable, "/proc/self/exe"));
}

TEST_F(XdgAutostartTest, RegisterWritesAnEnabledEntryAndUnregisterRemovesIt)
{
    XdgAutostart item = autostart();
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    EXPECT_EQ(item.registerLoginItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    const std::string text = readText(entryPath());
    // A search limited to position 0 is a prefix test: the group header has to be the very first
    // line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_EQ(entryValue(text, "Type"), "Application");
    EXPECT_EQ(entryValue(text, "Exec"), "/usr/bin/quilo");
    // The installed application icon, so session settings show the entry as Quilo.
    EXPECT_EQ(entryValue(text, "Icon"), "app.quilo.Quilo");
    EXPECT_EQ(entryValue(text, "X-GNOME-Autostart-enabled"), "true");
    EXPECT_TRUE(entryValue(text, "Name").has_value());
    // The key must be absent altogether, not merely set to false.
    EXPECT_EQ(entryValue(text, "Hidden"), std::nullopt);
    // Nothing but the entry is left in the folder (the atomic write's temporary is gone).
    EXPECT_EQ(std::distance(fs::directory_iterator(entryPath().parent_path()), fs::directory_iterator()), 1);

    // Registering again is harmless.
    EXPECT_EQ(item.registerLoginItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    EXPECT_EQ(item.unregisterLoginItem(), std::nullopt);
    EXPECT_FALSE(fs::exists(entryPath()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Unregistering what is not registered succeeds.
    EXPECT_EQ(item.unregisterLoginItem(), std::nullopt);
}

TEST_F(XdgAutostartTest, WrittenEntryPassesDesktopFileValidate)
{
    // The shell returns a non-zero status when the tool is not found, and the test is then skipped
    // instead of failing.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps installs it)";
    // The space in the path forces quoting in the Exec line, so the validator sees more than the
    // plain case.
    XdgAutostart item = autostart("/opt/My Apps/quilo");
    ASSERT_EQ(item.registerLoginItem(), std::nullopt);
    const std::string command = "desktop-file-validate '" + entryPath().string() + "'";
    // The entry's text is printed on failure, since the status alone does not say which line was
    // rejected.
    EXPECT_EQ(std::system(command.c_str()), 0) << readText(entryPath());
}

TEST_F(XdgAutostartTest, StatusFollowsTheEntryAsSessionToolsLeaveIt)
{
    struct Case {
        const char* what;
        std::string text;
        LoginItemStatus expected;
    };
    // A complete entry with neither flag counts as enabled, so each row built on it is decided by
    // the lines it adds.
    const std::string head = "[Desktop Entry]\nType=Application\nName=Quilo\nExec=/usr/bin/quilo\n";
    // Some rows fix less obvious rules. The later of two equal keys wins, a carriage return at the
    // line end is not part of the value, and Hidden counts only in the main group. Even an empty
    // file is enabled, because nothing in it switches the entry off.
    const std::vector<Case> cases = {
        {"plain entry", head, LoginItemStatus::enabled},
        {"enabled flag", head + "X-GNOME-Autostart-enabled=true\n", LoginItemStatus::enabled},
        {"hidden", head + "Hidden=true\n", LoginItemStatus::notRegistered},
        {"hidden with spaces", head + "Hidden = true\n", LoginItemStatus::notRegistered},
        {"not hidden", head + "Hidden=false\n", LoginItemStatus::enabled},
        {"switched off", head + "X-GNOME-Autostart-enabled=false\n", LoginItemStatus::notRegistered},
        {"switched off then on", head + "X-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=true\n",
         LoginItemStatus::enabled},
        {"hidden in another group only", head + "[Desktop Action extra]\nHidden=true\n",
         LoginItemStatus::enabled},
        {"hidden after a comment and blank line", "# by hand\n\n" + head + "\nHidden=true\n",
         LoginItemStatus::notRegistered},
        {"CRLF line ends", "[Desktop Entry]\r\nType=Application\r\nHidden=true\r\n",
         LoginItemStatus::notRegistered},
        {"empty file", "", LoginItemStatus::enabled},
    };
    // The same object serves every row, so status() has to look at the file each time and cannot
    // keep an earlier answer.
    XdgAutostart item = autostart();
    for (const Case& c : cases) {
        writeText(entryPath(), c.text);
        EXPECT_EQ(item.status(), c.expected) << c.what;
    }

    // Registering over an entry the user switched off switches it on again.
    writeText(entryPath(), head + "Hidden=true\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(item.registerLoginItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    // The old line is gone, not overruled by a second one further down.
    EXPECT_EQ(entryValue(readText(entryPath()), "Hidden"), std::nullopt);

    // Not a file at all.
    fs::remove(entryPath());
    // A directory now has the entry's name, so the path exists but holds no entry to read.
    fs::create_directories(entryPath());
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgAutostartTest, ExecSurvivesPathsWithReservedCharacters)
{
    const std::vector<std::string> paths = {
        "/usr/bin/quilo",
        "/opt/My Apps/quilo",
        "/home/u/$HOME/quilo",
        "/home/u/back\\slash/quilo",
        "/home/u/\"quoted\"/quilo",
        "/home/u/`id`/quilo",
        "/home/u/100%/quilo",
        "/home/u/%f/quilo",
        "/home/u/it's/quilo",
        "/home/u/a;b&c|d>e<f~g*h?i#j(k)/quilo",
        "/home/u/W\xC3\xA4rme/quilo",
    };
    for (const std::string& path : paths) {
        // The previous path's entry is removed, so the Exec line read below can only come from
        // this registration.
        fs::remove(entryPath());
        XdgAutostart item = autostart(path);
        ASSERT_EQ(item.registerLoginItem(), std::nullopt) << path;
        const auto exec = entryValue(readText(entryPath()), "Exec");
        ASSERT_TRUE(exec.has_value()) << path;
        // Exactly one argument must come back, equal to the path. If the space in "/opt/My
        // Apps/quilo" were left unquoted, two would come back, "/opt/My" and "Apps/quilo".
        EXPECT_EQ(parseExec(*exec), std::vector<std::string>{path}) << path << " written as " << *exec;
    }
}

TEST_F(XdgAutostartTest, FailuresGiveTheirReasonAndChangeNothing)
{
    // A path that cannot start anything, or cannot be carried by an Exec line.
    for (const std::string executable :
         {"quilo", "bin/quilo", "/opt/line\nbreak/quilo", "/opt/tab\there/quilo"}) {
        // The first two paths are relative and the other two contain a newline or a tab. Each must
        // be refused before an entry appears.
        XdgAutostart item = autostart(executable);
        const auto error = item.registerLoginItem();
        ASSERT_TRUE(error.has_value()) << executable;
        EXPECT_FALSE(error->description.empty());
        EXPECT_FALSE(fs::exists(entryPath())) << executable;
    }

    // The autostart folder cannot be made (a file is in its place; this fails for root too).
    writeText(config.path() / "autostart", "not a folder");
    XdgAutostart item = autostart();
    auto error = item.registerLoginItem();
    ASSERT_TRUE(error.has_value());
    // The description has to name the folder that could not be made, so the user can tell what is
    // in the way.
    EXPECT_NE(error->description.find("autostart"), std::string::npos) << error->description;
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Clears the obstacle, because the next step needs a real folder at this path.
    fs::remove(config.path() / "autostart");

    // The entry cannot be removed: a folder with content stands where the file would be.
    writeText(entryPath() / "inside", "x");
    // Deleting a folder that still has content fails for every user, so this case works when run
    // as root too.
    error = item.unregisterLoginItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->description.find("quilo.desktop"), std::string::npos) << error->description;
    // Nor written over.
    error = item.registerLoginItem();
    ASSERT_TRUE(error.has_value());
    // The folder still stands, so the failed registration has not replaced what it found there.
    EXPECT_TRUE(fs::is_directory(entryPath()));
}

TEST_F(XdgAutostartTest, NonWritableFolderIsAFailure)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    fs::create_directories(entryPath().parent_path());
    // Without the write permission the folder can be listed and entered, but no file can be
    // created in it.
    fs::permissions(entryPath().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    XdgAutostart item = autostart();
    const auto error = item.registerLoginItem();
    // Restored before any assertion, because a failing ASSERT leaves the test at once and the
    // folder would stay read-only.
    fs::permissions(entryPath().parent_path(), fs::perms::owner_all);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(fs::exists(entryPath()));
}

} // namespace
} // namespace quilo
