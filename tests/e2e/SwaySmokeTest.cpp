// SPDX-License-Identifier: GPL-3.0-or-later
// A smoke run of the real quilo under sway's headless backend, with two outputs: it starts on
// the native wlroots backends, names the outputs that have no gamma (headless outputs have
// none, and wlroots answers `failed`), and a break covers each output with a full-screen
// window of its own. sway refuses to run as root, so a root test runner runs sway and quilo as
// the unprivileged user "nobody"; where that is impossible the test skips.
#include "QuiloProcess.h"
#include "Scenario.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace quilo::test {
namespace {

std::string findProgram(const char* name)
{
    for (const char* dir : {"/usr/bin", "/usr/sbin", "/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

class SwaySmokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sway = findProgram("sway");
        m_swaymsg = findProgram("swaymsg");
        if (m_sway.empty() || m_swaymsg.empty())
            GTEST_SKIP() << "sway is not installed";
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            m_setpriv = findProgram("setpriv");
            if (!nobody || m_setpriv.empty())
                GTEST_SKIP() << "running as root without a way to become an unprivileged user";
            m_uid = nobody->pw_uid;
            m_gid = nobody->pw_gid;
        }
        m_home = std::make_unique<TempDir>();
        runtime = m_home->path() / "runtime";
        for (const fs::path& dir : {runtime, m_home->path() / ".config" / "quilo"})
            fs::create_directories(dir);
        fs::permissions(runtime, fs::perms::owner_all);
        std::ofstream(m_home->path() / "sway.config")
            << "output HEADLESS-1 resolution 1280x720 position 0 0\n";
        // A break a minute after start, past the onboarding.
        std::ofstream(m_home->path() / ".config" / "quilo" / "quilo.conf")
            << "[General]\nisFirstLaunch=false\nbreakTimerEnabled=true\nbreakIntervalMinutes=1\n"
               "breakDurationSeconds=20\n";
        if (m_uid) {
            for (const auto& entry : fs::recursive_directory_iterator(m_home->path()))
                (void)::chown(entry.path().c_str(), *m_uid, *m_gid);
            (void)::chown(m_home->path().c_str(), *m_uid, *m_gid);
            if (!canRunAsUser(QUILO_EXECUTABLE))
                GTEST_SKIP() << "the unprivileged user cannot reach the quilo binary here";
        }
        startSway();
    }
    void TearDown() override
    {
        m_quilo.reset();
        if (m_swayPid > 0) {
            ::kill(m_swayPid, SIGTERM);
            int status = 0;
            if (!waitFor([&] { return ::waitpid(m_swayPid, &status, WNOHANG) == m_swayPid; }, 10)) {
                ::kill(m_swayPid, SIGKILL);
                ::waitpid(m_swayPid, &status, 0);
            }
        }
        m_home.reset();
    }

    // The command line that runs `argv` as the test's user (unprivileged when the test is root).
    std::vector<std::string> asUser(std::vector<std::string> argv) const
    {
        if (!m_uid)
            return argv;
        std::vector<std::string> wrapped{m_setpriv, "--reuid=" + std::to_string(*m_uid),
                                         "--regid=" + std::to_string(*m_gid), "--clear-groups"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }
    bool canRunAsUser(const std::string& path) const
    {
        const std::string command = m_setpriv + " --reuid=" + std::to_string(*m_uid) +
                                    " --regid=" + std::to_string(*m_gid) + " --clear-groups test -x '" +
                                    path + "'";
        return std::system(command.c_str()) == 0;
    }
    std::map<std::string, std::string> environment() const
    {
        std::map<std::string, std::string> env{{"HOME", m_home->path().string()},
                                               {"XDG_RUNTIME_DIR", runtime.string()},
                                               {"XDG_CONFIG_HOME", (m_home->path() / ".config").string()},
                                               {"PATH", "/usr/bin:/bin"},
                                               {"LANG", "C.UTF-8"}};
        if (!m_waylandDisplay.empty())
            env["WAYLAND_DISPLAY"] = m_waylandDisplay;
        if (!m_swaySocket.empty())
            env["SWAYSOCK"] = m_swaySocket;
        return env;
    }

    void startSway()
    {
        auto env = environment();
        env["WLR_BACKENDS"] = "headless";
        env["WLR_LIBINPUT_NO_DEVICES"] = "1";
        env["WLR_RENDERER"] = "pixman";
        const auto argv = asUser({m_sway, "-c", (m_home->path() / "sway.config").string()});
        m_swayPid = spawn(argv, env, m_home->path() / "sway.log");
        ASSERT_GT(m_swayPid, 0);
        const bool up = waitFor(
            [&] {
                for (const auto& entry : fs::directory_iterator(runtime)) {
                    const std::string name = entry.path().filename().string();
                    if (name.starts_with("wayland-") && !name.ends_with(".lock"))
                        m_waylandDisplay = name;
                    if (name.starts_with("sway-ipc."))
                        m_swaySocket = entry.path().string();
                }
                return !m_waylandDisplay.empty() && !m_swaySocket.empty();
            },
            20);
        if (!up) {
            std::ifstream log(m_home->path() / "sway.log");
            std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            GTEST_SKIP() << "sway's headless backend did not start here:\n" << text;
        }
    }

    static pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const fs::path& log)
    {
        std::vector<std::string> entries;
        for (const auto& [key, value] : env)
            entries.push_back(key + "=" + value);
        std::vector<char*> envp, args;
        for (auto& e : entries)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> words = argv;
        for (auto& w : words)
            args.push_back(w.data());
        args.push_back(nullptr);
        const std::string out = log.string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }

    // swaymsg's answer to `arguments`, as JSON.
    QJsonDocument swaymsg(const std::vector<std::string>& arguments)
    {
        std::string command = "env SWAYSOCK='" + m_swaySocket + "'";
        for (const auto& word : asUser({m_swaymsg, "-r"}))
            command += " '" + word + "'";
        for (const auto& word : arguments)
            command += " '" + word + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return {};
        std::string text;
        std::array<char, 4096> buffer{};
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            text.append(buffer.data(), n);
        ::pclose(pipe);
        return QJsonDocument::fromJson(QByteArray::fromStdString(text));
    }

    // The outputs that show a full-screen window of quilo's.
    std::set<std::string> outputsWithFullScreenQuilo()
    {
        std::set<std::string> outputs;
        const std::function<void(const QJsonObject&, const QString&)> walk = [&](const QJsonObject& node,
                                                                                 QString output) {
            if (node.value(QStringLiteral("type")).toString() == QStringLiteral("output"))
                output = node.value(QStringLiteral("name")).toString();
            if (node.value(QStringLiteral("app_id")).toString() == QStringLiteral("app.quilo.Quilo") &&
                node.value(QStringLiteral("fullscreen_mode")).toInt() == 1)
                outputs.insert(output.toStdString());
            for (const char* key : {"nodes", "floating_nodes"}) {
                for (const auto& child : node.value(QLatin1String(key)).toArray())
                    walk(child.toObject(), output);
            }
        };
        walk(swaymsg({"-t", "get_tree"}).object(), {});
        return outputs;
    }

    fs::path runtime;
    std::unique_ptr<TempDir> m_home;
    std::unique_ptr<QuiloProcess> m_quilo;

private:
    std::string m_sway, m_swaymsg, m_setpriv;
    std::optional<uid_t> m_uid;
    std::optional<gid_t> m_gid;
    pid_t m_swayPid = -1;
    std::string m_waylandDisplay, m_swaySocket;
};

TEST_F(SwaySmokeTest, StartsNativelyNamesTheOutputsAndCoversEachOneForABreak)
{
    swaymsg({"create_output"});
    auto env = environment();
    env["QT_QPA_PLATFORM"] = "wayland";
    const auto argv = asUser({QUILO_EXECUTABLE});
    const std::vector<std::string> arguments(argv.begin() + 1, argv.end());
    m_quilo = std::make_unique<QuiloProcess>(argv.front(), env, m_home->path(), "quilo", arguments);
    ASSERT_TRUE(m_quilo->started());

    const auto said = [this](const std::string& part) {
        return m_quilo->standardError().find(part) != std::string::npos;
    };
    EXPECT_TRUE(waitFor(
        [&] { return (said("\"HEADLESS-1\"") && said("\"HEADLESS-2\"")) || !m_quilo->isRunning(); }, 30))
        << "the outputs without gamma were not named:\n"
        << m_quilo->standardError();
    EXPECT_FALSE(said("XWayland")) << m_quilo->standardError();
    EXPECT_TRUE(said("Wayland gives programs no key tap")) << m_quilo->standardError();

    EXPECT_TRUE(waitFor(
        [&] {
            return outputsWithFullScreenQuilo() == std::set<std::string>{"HEADLESS-1", "HEADLESS-2"} ||
                   !m_quilo->isRunning();
        },
        100))
        << "no full-screen break window on each output; quilo " << m_quilo->describeStatus() << ":\n"
        << m_quilo->standardError();
    EXPECT_TRUE(m_quilo->isRunning()) << m_quilo->describeStatus() << "\n" << m_quilo->standardError();
}

} // namespace
} // namespace quilo::test
