// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file against the real file system: every test gets its own XDG_CONFIG_HOME, and a
// "restart" is a second SettingsFile over the same path.
#include "platform/linux/SettingsFile.h"

#include "base/DefaultsDomain.h"
#include "base/Uuid.h"
#include "base/VirtualRunLoop.h"
#include "core/MenuBarIcon.h"
#include "core/SettingsManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quilo {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class SettingsFileTest : public ::testing::Test {
protected:
    QString path() const { return SettingsFile::defaultPath(); }
    fs::path file() const { return fs::path(path().toStdString()); }
    fs::path damagedCopy() const { return fs::path(path().toStdString() + ".damaged"); }

    std::shared_ptr<SettingsFile> openFile() { return std::make_shared<SettingsFile>(path(), loop); }
    std::unique_ptr<DefaultsDomain> openDomain() { return std::make_unique<DefaultsDomain>(openFile()); }

    test::TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    VirtualRunLoop loop;
};

TEST(SettingsFilePath, FollowsXdgConfigHome)
{
    test::TempDir home;
    ScopedEnv homeEnv("HOME", home.path().c_str());
    const std::string fallback = home.path().string() + "/.config/quilo/quilo.conf";
    struct Case {
        const char* xdg;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/elsewhere/cfg", "/elsewhere/cfg/quilo/quilo.conf"},
        {"/elsewhere/cfg/", "/elsewhere/cfg/quilo/quilo.conf"},
        {nullptr, fallback},
        {"", fallback},
        {"relative/cfg", fallback}, // relative values are ignored
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(SettingsFile::defaultPath().toStdString(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

// Every value type, including the awkward ones for INI (separators, quotes, '@', newlines,
// non-ASCII, NUL and 0xFF bytes) and numbers that only survive exact text.
TEST_F(SettingsFileTest, EveryValueTypeSurvivesARestart)
{
    const std::string json =
        R"({"completedBreaks":3,"skippedBreaks":1,"postponedBreaks":0,"totalBreaks":4,"totalBreakTime":61.5})";
    const std::string binary("\0\x01\xff\xfe ;=,\"\\x41 end", 17);
    const std::vector<std::pair<std::string, bool>> bools = {{"grayscaleEnabled", true},
                                                             {"isFirstLaunch", false}};
    const std::vector<std::pair<std::string, std::int64_t>> integers = {
        {"breakIntervalMinutes", 20},
        {"negative", -5},
        {"beyondDoublePrecision", 9007199254740993},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
    };
    const std::vector<std::pair<std::string, double>> doubles = {
        {"unifiedBrightness", 0.75},
        {"tenth", 0.1},
        {"third", 1.0 / 3.0},
        {"huge", 1e300},
        {"tiny", 5e-324},
        {"negativeFraction", -2.5},
        {"whole", 1.0},
        {"nearlyOne", 0.9999999999999999},
    };
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"menuBarIcon", "leaf"},
        {"empty", ""},
        {"separators", "a, b;c=d \"quoted\" [x]"},
        {"atSign", "@ByteArray(not data)"},
        {"multiLine", "line one\nline two\ttab\\backslash"},
        {"padded", "  spaces  "},
        {"nonAscii", "W\xC3\xA4rme \xE2\x98\x80"},
        {"looksLikeBool", "true"},
    };
    const std::vector<std::pair<std::string, Data>> datas = {
        {"breakStatistics", Data{json}}, {"binary", Data{binary}}, {"emptyData", Data{}}};

    {
        auto domain = openDomain();
        for (const auto& [k, v] : bools)
            domain->setBool(k, v);
        for (const auto& [k, v] : integers)
            domain->setInteger(k, v);
        for (const auto& [k, v] : doubles)
            domain->setDouble(k, v);
        for (const auto& [k, v] : strings)
            domain->setString(k, v);
        for (const auto& [k, v] : datas)
            domain->setData(k, v);
        domain->synchronize();
    }

    auto storage = openFile();
    EXPECT_EQ(storage->loadProblem(), SettingsFile::LoadProblem::none);
    DefaultsDomain domain(storage);
    for (const auto& [k, v] : bools)
        EXPECT_EQ(domain.boolForKey(k), v) << k;
    for (const auto& [k, v] : integers)
        EXPECT_EQ(domain.integerForKey(k), v) << k;
    for (const auto& [k, v] : doubles)
        EXPECT_EQ(domain.doubleForKey(k), v) << k; // exact, not approximately
    for (const auto& [k, v] : strings)
        EXPECT_EQ(domain.stringForKey(k), v) << k;
    for (const auto& [k, v] : datas) {
        EXPECT_EQ(domain.dataForKey(k), v) << k;
        EXPECT_TRUE(std::holds_alternative<Data>(*domain.storedObject(k))) << k;
    }

    // The shape a user sees when opening the file: top-level keys under [General], plain text
    // values, the statistics as a byte array holding the JSON text.
    const std::string text = readBytes(file());
    EXPECT_EQ(text.rfind("[General]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nunifiedBrightness=0.75\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ngrayscaleEnabled=true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nbreakIntervalMinutes=20\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nmenuBarIcon=leaf\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nbreakStatistics=\"@ByteArray({\\\"completedBreaks\\\":3,"), std::string::npos)
        << text;
}

TEST_F(SettingsFileTest, RemovalSurvivesARestart)
{
    {
        auto domain = openDomain();
        domain->setString("activeProfileId", Uuid::random().toString());
        domain->setInteger("breakIntervalMinutes", 30);
        domain->synchronize();
    }
    {
        auto domain = openDomain();
        ASSERT_TRUE(domain->storedObject("activeProfileId"));
        domain->removeObject("activeProfileId");
        domain->synchronize();
    }
    auto domain = openDomain();
    EXPECT_FALSE(domain->storedObject("activeProfileId"));
    EXPECT_EQ(domain->integerForKey("breakIntervalMinutes"), 30);
    EXPECT_EQ(readBytes(file()).find("activeProfileId"), std::string::npos);
}

// The first unsaved change fixes the write one second later; later changes neither write at
// once nor push that write back. synchronize() and destruction write at once.
TEST_F(SettingsFileTest, ChangesReachTheFileAfterOneSecondOrAtSynchronize)
{
    auto storage = openFile();
    auto domain = std::make_unique<DefaultsDomain>(storage);
    domain->setDouble("unifiedBrightness", 0.5);
    domain->synchronize();
    const std::string before = readBytes(file());
    ASSERT_NE(before.find("unifiedBrightness=0.5\n"), std::string::npos);

    domain->setDouble("unifiedBrightness", 0.6);
    EXPECT_TRUE(storage->hasUnsavedChanges());
    EXPECT_EQ(storage->load().at("unifiedBrightness"), DefaultsValue(0.6)); // in memory at once
    loop.advance(0.6);
    EXPECT_EQ(readBytes(file()), before);
    domain->setDouble("unifiedBrightness", 0.7);
    loop.advance(0.3);
    EXPECT_EQ(readBytes(file()), before);
    loop.advance(0.2); // one second after the first change
    EXPECT_NE(readBytes(file()).find("unifiedBrightness=0.7\n"), std::string::npos);
    EXPECT_FALSE(storage->hasUnsavedChanges());
    EXPECT_EQ(loop.pendingTimers(), 0u);

    domain->setInteger("breakIntervalMinutes", 45);
    domain->synchronize();
    EXPECT_NE(readBytes(file()).find("breakIntervalMinutes=45\n"), std::string::npos);
    EXPECT_EQ(loop.pendingTimers(), 0u);

    domain->setBool("grayscaleEnabled", true);
    loop.advance(0.2);
    EXPECT_EQ(readBytes(file()).find("grayscaleEnabled"), std::string::npos);
    // Destroying the storage (with the domain, its other owner) writes what is pending.
    domain.reset();
    storage.reset();
    EXPECT_NE(readBytes(file()).find("grayscaleEnabled=true\n"), std::string::npos);
}

// Values a user typed by hand while Quilo was not running load by the conversion rules.
TEST_F(SettingsFileTest, HandEditedFileLoadsByTheConversionRules)
{
    writeBytes(file(), "; edited by hand\n"
                       "[General]\n"
                       "breakIntervalMinutes=25\n"
                       "grayscaleEnabled=YES\n"
                       "locationEnabled = 1\n"
                       "autoWarmthEnabled=no\n"
                       "unifiedBrightness=.4\n"
                       "warmthLevel=warm\n"
                       "colorTemperatureDay=5000.9\n"
                       "colorTemperatureNight=\"3000\"\n"
                       "allowFullBlack=true\n"
                       "menuBarIcon=sparkles\n");
    auto storage = openFile();
    EXPECT_EQ(storage->loadProblem(), SettingsFile::LoadProblem::none);
    DefaultsDomain domain(storage);
    domain.registerDefaults({{"warmthLevel", 0.5}, {"autoWarmthEnabled", true}});

    EXPECT_EQ(domain.integerForKey("breakIntervalMinutes"), 25);
    EXPECT_TRUE(domain.boolForKey("grayscaleEnabled"));
    EXPECT_TRUE(domain.boolForKey("locationEnabled"));
    EXPECT_FALSE(domain.boolForKey("autoWarmthEnabled"));
    EXPECT_TRUE(domain.boolForKey("allowFullBlack"));
    EXPECT_EQ(domain.doubleForKey("unifiedBrightness"), 0.4);
    EXPECT_EQ(domain.doubleForKey("warmthLevel"), 0.5); // unconvertible: the registered default
    EXPECT_EQ(domain.integerForKey("colorTemperatureDay"), 5000);
    EXPECT_EQ(domain.integerForKey("colorTemperatureNight"), 3000);
    EXPECT_EQ(domain.stringForKey("menuBarIcon"), "sparkles");

    domain.setInteger("breakDurationSeconds", 30);
    domain.synchronize();
    EXPECT_FALSE(fs::exists(damagedCopy())); // a sound file is not treated as damaged
    EXPECT_NE(readBytes(file()).find("grayscaleEnabled=YES\n"), std::string::npos); // kept as typed
}

// A damaged file: whatever parsed is loaded, the original bytes are kept beside it once the
// first write replaces it, and that write is a sound file.
TEST_F(SettingsFileTest, DamagedFileIsKeptAsideAndReplacedBySoundOne)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> parsedInterval; // breakIntervalMinutes that should still load
    };
    const std::vector<Case> cases = {
        {"binary garbage",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\xff\xfe\x93 garbage\n\x01\x02",
                     24),
         {}},
        {"another format", "{\"breakIntervalMinutes\": 25, \"grayscaleEnabled\": true}\n", {}},
        {"good lines, then garbage",
         "[General]\nbreakIntervalMinutes=35\n\x01\x02\x03\xc3\x28 trailing junk\n", 35},
        {"truncated mid-line", "[General]\nbreakIntervalMinutes=40\ngrayscaleEna", 40},
        {"unclosed section", "breakIntervalMinutes=45\n[General\nx=1\n", 45},
        {"not UTF-8", "[General]\nbreakIntervalMinutes=50\nmenuBarIcon=\xe9t\xe9\n", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file().parent_path());
        writeBytes(file(), c.bytes);
        {
            auto storage = openFile();
            EXPECT_EQ(storage->loadProblem(), SettingsFile::LoadProblem::damaged);
            DefaultsDomain domain(storage);
            if (c.parsedInterval) {
                EXPECT_EQ(domain.integerForKey("breakIntervalMinutes"), *c.parsedInterval);
            }
            // Nothing is touched until something is written.
            EXPECT_EQ(readBytes(file()), c.bytes);
            EXPECT_FALSE(fs::exists(damagedCopy()));

            domain.setDouble("warmthLevel", 0.25);
            domain.synchronize();
            EXPECT_FALSE(storage->writeFailing());
        }
        EXPECT_EQ(readBytes(damagedCopy()), c.bytes);
        auto reopened = openFile();
        EXPECT_EQ(reopened->loadProblem(), SettingsFile::LoadProblem::none);
        DefaultsDomain domain(reopened);
        EXPECT_EQ(domain.doubleForKey("warmthLevel"), 0.25);
        if (c.parsedInterval) {
            EXPECT_EQ(domain.integerForKey("breakIntervalMinutes"), *c.parsedInterval);
        }
    }
}

// A second damaged file does not overwrite the copy kept of the first.
TEST_F(SettingsFileTest, EarlierDamagedCopyIsNotOverwritten)
{
    for (const std::string garbage : {"first \x01 garbage", "second \x02 garbage"}) {
        writeBytes(file(), garbage);
        auto domain = openDomain();
        domain->setBool("grayscaleEnabled", true);
        domain->synchronize();
    }
    EXPECT_EQ(readBytes(damagedCopy()), "second \x02 garbage");
    EXPECT_EQ(readBytes(damagedCopy().string() + ".1"), "first \x01 garbage");
}

TEST_F(SettingsFileTest, UnreadableFileIsMovedAsideNotLost)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not apply to root";
    const std::string original = "[General]\nbreakIntervalMinutes=33\n";
    writeBytes(file(), original);
    fs::permissions(file(), fs::perms::none);
    {
        auto storage = openFile();
        EXPECT_EQ(storage->loadProblem(), SettingsFile::LoadProblem::unreadable);
        DefaultsDomain domain(storage);
        domain.registerDefaults({{"breakIntervalMinutes", std::int64_t(20)}});
        EXPECT_EQ(domain.integerForKey("breakIntervalMinutes"), 20);
        domain.setBool("grayscaleEnabled", true);
        domain.synchronize();
        EXPECT_FALSE(storage->writeFailing());
    }
    fs::permissions(damagedCopy(), fs::perms::owner_read);
    EXPECT_EQ(readBytes(damagedCopy()), original);
    auto domain = openDomain();
    EXPECT_TRUE(domain->boolForKey("grayscaleEnabled"));
}

// A damaged file's junk must not become settings: only the keys the application knows are
// loaded and written back; the rest stays in the damaged copy alone.
TEST_F(SettingsFileTest, DamagedFileCarriesOnlyKnownKeysOver)
{
    const std::string bytes =
        "[General]\nbreakIntervalMinutes=35\nq%3Ax=1\n\x01\x02 junk\nzz=\xff\n[Junk]\na=b\n";
    writeBytes(file(), bytes);
    const auto known = [](const QString& key) {
        return key == QLatin1String("breakIntervalMinutes") || key == QLatin1String("warmthLevel");
    };
    {
        auto storage = std::make_shared<SettingsFile>(path(), loop, known);
        ASSERT_EQ(storage->loadProblem(), SettingsFile::LoadProblem::damaged);
        EXPECT_EQ(storage->load().size(), 1u);
        DefaultsDomain domain(storage);
        EXPECT_EQ(domain.integerForKey("breakIntervalMinutes"), 35);
        domain.setDouble("warmthLevel", 0.5);
        domain.synchronize();
    }
    EXPECT_EQ(readBytes(damagedCopy()), bytes);
    const std::string rewritten = readBytes(file());
    EXPECT_EQ(rewritten.find("Junk"), std::string::npos) << rewritten;
    EXPECT_EQ(rewritten.find("zz"), std::string::npos) << rewritten;
    auto reopened = std::make_shared<SettingsFile>(path(), loop, known);
    EXPECT_EQ(reopened->loadProblem(), SettingsFile::LoadProblem::none);
    EXPECT_EQ(reopened->load().size(), 2u);
}

// A file far larger than any settings file (random bytes, say) is not read at all: the
// defaults are used and the file itself is moved aside, not copied, before the first write.
TEST_F(SettingsFileTest, OversizedFileIsSetAsideUnread)
{
    std::string bytes = "[General]\nbreakIntervalMinutes=35\n";
    bytes.resize(std::size_t(SettingsFile::maxFileSize) + 1, '#');
    writeBytes(file(), bytes);
    {
        auto storage = openFile();
        EXPECT_EQ(storage->loadProblem(), SettingsFile::LoadProblem::oversized);
        EXPECT_TRUE(storage->load().empty());
        DefaultsDomain domain(storage);
        domain.setBool("grayscaleEnabled", true);
        domain.synchronize();
        EXPECT_FALSE(storage->writeFailing());
    }
    EXPECT_EQ(fs::file_size(damagedCopy()), bytes.size());
    EXPECT_LT(fs::file_size(file()), 1000u);
    EXPECT_EQ(openFile()->loadProblem(), SettingsFile::LoadProblem::none);
}

// Loading parses a private copy of the bytes; it lives in memory only, so a process killed
// while it loads leaves no copy in the temporary folder.
TEST_F(SettingsFileTest, LoadingLeavesNothingInTheTemporaryFolder)
{
    test::TempDir temporary;
    ScopedEnv tmp("TMPDIR", temporary.path().c_str());
    writeBytes(file(), "[General]\nbreakIntervalMinutes=35\n" + std::string(500000, ';') + "\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        while (true) {
            VirtualRunLoop childLoop;
            SettingsFile reader(path(), childLoop);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    auto storage = openFile();
    EXPECT_EQ(DefaultsDomain(storage).integerForKey("breakIntervalMinutes"), 35);
}

// The settings are private: a folder the first write creates is 0700.
TEST_F(SettingsFileTest, CreatedFolderIsPrivate)
{
    fs::remove_all(config.path());
    auto domain = openDomain();
    domain->setBool("grayscaleEnabled", true);
    domain->synchronize();
    for (const fs::path& folder : {config.path(), file().parent_path()})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
}

// When the folder cannot be made (a plain file is in the way; this holds for root too), nothing
// crashes, the values stay in memory, one line is printed for the run of failures, and the next
// change after the obstacle is gone writes everything.
TEST_F(SettingsFileTest, UnwritableLocationKeepsValuesAndRetries)
{
    const fs::path folder = file().parent_path();
    writeBytes(config.path() / "quilo", "in the way");
    ASSERT_TRUE(fs::is_regular_file(folder));

    auto storage = openFile();
    DefaultsDomain domain(storage);
    testing::internal::CaptureStderr();
    domain.setInteger("breakIntervalMinutes", 25);
    domain.synchronize();
    domain.setDouble("warmthLevel", 0.9);
    loop.advance(1.5);
    domain.synchronize();
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("quilo"), std::string::npos);
    EXPECT_TRUE(storage->writeFailing());
    EXPECT_TRUE(storage->hasUnsavedChanges());
    EXPECT_EQ(domain.integerForKey("breakIntervalMinutes"), 25);

    fs::remove(folder);
    domain.setBool("grayscaleEnabled", true);
    loop.advance(1.0);
    EXPECT_FALSE(storage->writeFailing());
    EXPECT_FALSE(storage->hasUnsavedChanges());
    {
        auto reopened = openDomain();
        EXPECT_EQ(reopened->integerForKey("breakIntervalMinutes"), 25);
        EXPECT_EQ(reopened->doubleForKey("warmthLevel"), 0.9);
        EXPECT_TRUE(reopened->boolForKey("grayscaleEnabled"));
    }

    // A new run of failures is reported again.
    fs::remove_all(folder);
    writeBytes(config.path() / "quilo", "in the way again");
    testing::internal::CaptureStderr();
    domain.setBool("grayscaleEnabled", false);
    domain.synchronize();
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    fs::remove(config.path() / "quilo");
}

// A writer killed at an arbitrary moment leaves a file that parses and holds one complete
// generation of values: the last one it finished, or the one it was writing.
TEST_F(SettingsFileTest, KilledWriterLeavesPreviousOrNextFile)
{
    const auto pad = [](std::int64_t generation) {
        return Data{std::string(200000, char('a' + generation % 26))};
    };
    const auto writeGeneration = [&](DefaultsDomain& domain, std::int64_t generation) {
        domain.setInteger("first", generation);
        domain.setData("padding", pad(generation));
        domain.setInteger("last", generation);
        domain.synchronize();
    };
    {
        auto domain = openDomain();
        writeGeneration(*domain, 0);
    }

    std::mt19937 random(std::random_device{}());
    std::int64_t previous = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            fcntl(fds[1], F_SETFL, O_NONBLOCK);
            VirtualRunLoop childLoop;
            DefaultsDomain domain(std::make_shared<SettingsFile>(path(), childLoop));
            for (std::int64_t g = previous + 1;; ++g) {
                writeGeneration(domain, g);
                const char done = '.';
                [[maybe_unused]] auto n = ::write(fds[1], &done, 1);
            }
        }
        ::close(fds[1]);
        // Let the child finish a few writes, then kill it at a random point of the next one
        // (a random fraction of the time one write took), so that over the rounds the kill
        // lands in every phase of a write.
        const int wanted = 2 + round % 3;
        int finished = 0;
        char byte;
        auto last = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration cycle{};
        while (finished < wanted && ::read(fds[0], &byte, 1) == 1) {
            const auto now = std::chrono::steady_clock::now();
            if (finished > 0)
                cycle = now - last;
            last = now;
            ++finished;
        }
        std::this_thread::sleep_for(cycle * std::uniform_real_distribution<double>(0.0, 1.0)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        ASSERT_EQ(finished, wanted) << "the writer died on its own";

        auto storage = openFile();
        ASSERT_EQ(storage->loadProblem(), SettingsFile::LoadProblem::none);
        DefaultsDomain domain(storage);
        const std::int64_t generation = domain.integerForKey("first");
        EXPECT_EQ(domain.integerForKey("last"), generation);
        EXPECT_EQ(domain.dataForKey("padding"), pad(generation));
        // Every write the child reported finished is in the file.
        EXPECT_GE(generation, previous + finished);
        previous = generation;
    }

    // Temporaries a killed writer left behind are removed at the next start once they are old;
    // a fresh one may belong to a writer still at work and stays.
    const fs::path folder = file().parent_path();
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(".quilo.conf.tmp-", 0) == 0)
                found.push_back(entry.path().filename().string());
        return found;
    };
    writeBytes(folder / ".quilo.conf.tmp-left", "partial");
    for (const std::string& name : temporaries())
        fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    writeBytes(folder / ".quilo.conf.tmp-fresh", "in progress");
    openFile();
    EXPECT_EQ(temporaries(), std::vector<std::string>{".quilo.conf.tmp-fresh"});
}

// A settings file linked into place (dotfiles kept elsewhere) stays a link; the write goes to
// the file it points to.
TEST_F(SettingsFileTest, WritesThroughASymbolicLink)
{
    test::TempDir elsewhere;
    const fs::path real = elsewhere.path() / "quilo.conf";
    writeBytes(real, "[General]\nbreakIntervalMinutes=25\n");
    fs::create_directories(file().parent_path());
    fs::create_symlink(real, file());

    auto domain = openDomain();
    EXPECT_EQ(domain->integerForKey("breakIntervalMinutes"), 25);
    domain->setBool("grayscaleEnabled", true);
    domain->synchronize();
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_NE(readBytes(real).find("grayscaleEnabled=true\n"), std::string::npos);
}

// The application's settings through the file: assign, quit, start again, read back.
TEST_F(SettingsFileTest, SettingsManagerRestartsOverTheSameFile)
{
    const Uuid profile = Uuid::random();
    {
        DefaultsDomain domain(openFile());
        SettingsManager settings(domain);
        EXPECT_TRUE(settings.isFirstLaunch.get());
        settings.unifiedBrightness = 0.3;
        settings.warmthLevel = 1.0 / 3.0;
        settings.grayscaleEnabled = true;
        settings.breakIntervalMinutes = 25;
        settings.colorTemperatureNight = 3100;
        settings.isFirstLaunch = false;
        settings.menuBarIcon = MenuBarIcon::leaf;
        settings.activeProfileId = profile;
        domain.synchronize();
    }
    DefaultsDomain domain(openFile());
    SettingsManager settings(domain);
    EXPECT_EQ(settings.unifiedBrightness.get(), 0.3);
    EXPECT_EQ(settings.warmthLevel.get(), 1.0 / 3.0);
    EXPECT_TRUE(settings.grayscaleEnabled.get());
    EXPECT_EQ(settings.breakIntervalMinutes.get(), 25);
    EXPECT_EQ(settings.colorTemperatureNight.get(), 3100);
    EXPECT_EQ(settings.colorTemperatureDay.get(), 6500); // never assigned: the default
    EXPECT_FALSE(settings.isFirstLaunch.get());
    EXPECT_EQ(settings.menuBarIcon.get(), MenuBarIcon::leaf);
    EXPECT_EQ(settings.activeProfileId.get(), profile);
    const std::string text = readBytes(file());
    EXPECT_NE(text.find("\nactiveProfileId=" + profile.toString() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nmenuBarIcon=leaf\n"), std::string::npos) << text;
}

} // namespace
} // namespace quilo
