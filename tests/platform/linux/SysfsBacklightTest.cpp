// SPDX-License-Identifier: GPL-3.0-or-later
// The backlight against a fake /sys/class/backlight tree (device directories reached through
// symlinks, as in the kernel's class directory) and, for writes, a fake logind session object
// on a private bus.
#include "platform/linux/SysfsBacklight.h"

#include "DBusTestBus.h"
#include "FakeDBusService.h"
#include "QtTestApp.h"
#include "support/TestEnvironment.h"

#include <QDBusError>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quilo {
namespace {

namespace fs = std::filesystem;

// Runs a SysfsBacklight against throwaway directory trees and checks which device it picks, how it
// turns raw values into levels, and how it writes them back. FakeBacklightTree lays out the
// devices and reads the files back, so a test sees what really reached the disk. With a bus
// address where nobody listens, a write is direct and its result comes from the call itself. With
// FakeLogind on a private bus, setBrightness returns at once and the result arrives later through
// the write observer, so those tests wait on the event loop before they look at outcomes, recorded
// calls or files.
constexpr DisplayId builtIn = 0x42;
constexpr DisplayId external = 0x43;
constexpr int waitMs = 20000; // generous: only a failure ever waits this long

// The kernel's layout: the class directory holds symlinks to the devices' own directories.
class FakeBacklightTree {
public:
    // The class directory exists from the start, so a tree without devices is an empty class
    // directory and not a missing one. addDevice also needs it, as the parent of its symlinks.
    FakeBacklightTree() { fs::create_directories(classDir()); }

    fs::path classDir() const { return m_dir.path() / "class" / "backlight"; }
    QString root() const { return QString::fromStdString(classDir().string()); }
    // The real files live here, outside the class directory. The helpers below use this path
    // directly, while the backlight under test comes in through the symlink.
    fs::path deviceDir(const std::string& name) const { return m_dir.path() / "devices" / name; }

    // `type`, `max` or `brightness` of nullopt leaves that file out.
    void addDevice(const std::string& name, std::optional<std::string> type, std::optional<std::string> max,
                   std::optional<std::string> brightness = "0\n")
    {
        const fs::path dir = deviceDir(name);
        fs::create_directories(dir);
        if (type)
            write(dir / "type", *type);
        if (max)
            write(dir / "max_brightness", *max);
        if (brightness)
            write(dir / "brightness", *brightness);
        // Linked last, so a device shows up in the class directory only once its files are
        // complete. Creating a link that already exists throws, so a name can be added again only
        // after removeDevice.
        fs::create_directory_symlink(dir, classDir() / name);
    }
    void removeDevice(const std::string& name)
    {
        // Removing a symlink removes the link and not its target, so the directory needs its own
        // call. With the link gone first, the class directory never holds a dangling entry.
        fs::remove(classDir() / name);
        fs::remove_all(deviceDir(name));
    }

    // Gives the raw text, newline included, so tests can compare exactly what was written. A
    // missing file reads as an empty string.
    std::string brightness(const std::string& name) const
    {
        std::ifstream in(deviceDir(name) / "brightness");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Replaces one attribute of an existing device in place. The symlink stays, so a live
    // backlight meets the new content under the same name.
    void setFile(const std::string& name, const std::string& file, const std::string& text)
    {
        write(deviceDir(name) / file, text);
    }
    // Makes every write of `brightness` fail, also for root: /dev/full refuses all writes.
    void makeBrightnessUnwritable(const std::string& name)
    {
        // The regular file has to go first, since a symlink cannot be created over an existing
        // path. Reading /dev/full yields zero bytes without end, so brightness() must not be
        // called for this device afterwards.
        fs::remove(deviceDir(name) / "brightness");
        fs::create_symlink("/dev/full", deviceDir(name) / "brightness");
    }

private:
    static void write(const fs::path& path, const std::string& text)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file. The text is therefore there for the backlight as soon as this returns.
        std::ofstream(path, std::ios::trunc) << text;
    }
    test::TempDir m_dir;
};

bool isBuiltInDisplay(DisplayId id)
{
    return id == builtIn;
}

// A bus address where nothing listens: logind unreachable, every write is direct.
QString noBus(const FakeBacklightTree& tree)
{
    // Going up from class/backlight, the address names class/no-bus-here inside the tree's own
    // temporary directory, a path the tree never creates.
    return QStringLiteral("unix:path=") + tree.root() + QStringLiteral("/../no-bus-here");
}

// ---------------------------------------------------------------------------------------------
// Choosing the device

TEST(SysfsBacklightDevice, PrefersFirmwareThenPlatformThenRawAndSkipsBrokenDevices)
{
    struct Device {
        std::string name;
        std::optional<std::string> type;
        std::optional<std::string> max;
    };
    // The devices are listed in the order they are created, which the expected choice must not
    // depend on. A nullopt type or max means that file is absent.
    struct Case {
        const char* what;
        std::vector<Device> devices;
        std::string expected; // empty: no device
    };
    // Names are picked to work against the type order. In "firmware over platform" the firmware
    // device sorts last by name, so a choice by name alone would give a_platform and fail.
    const std::vector<Case> cases = {
        {"none", {}, ""},
        {"firmware over raw",
         {{"intel_backlight", "raw\n", "937\n"}, {"acpi_video0", "firmware\n", "15\n"}},
         "acpi_video0"},
        {"platform over raw",
         {{"intel_backlight", "raw\n", "937\n"}, {"thinkpad_screen", "platform\n", "15\n"}},
         "thinkpad_screen"},
        {"firmware over platform",
         {{"a_platform", "platform\n", "10\n"},
          {"z_firmware", "firmware\n", "10\n"},
          {"m_raw", "raw\n", "10\n"}},
         "z_firmware"},
        {"first by name within a type",
         {{"radeon_bl1", "raw\n", "255\n"}, {"radeon_bl0", "raw\n", "255\n"}},
         "radeon_bl0"},
        {"firmware with max 0 passed over",
         {{"acpi_video0", "firmware\n", "0\n"}, {"intel_backlight", "raw\n", "937\n"}},
         "intel_backlight"},
        {"garbage max passed over",
         {{"acpi_video0", "firmware\n", "lots\n"},
          {"acpi_video1", "firmware\n", "-3\n"},
          {"nv", "raw\n", "100\n"}},
         "nv"},
        {"max beyond int passed over",
         {{"big", "firmware\n", "99999999999\n"}, {"ok", "raw\n", "1\n"}},
         "ok"},
        {"missing max passed over",
         {{"acpi_video0", "firmware\n", std::nullopt}, {"ok", "raw\n", "1\n"}},
         "ok"},
        {"unknown type ignored", {{"strange", "hologram\n", "10\n"}}, ""},
        {"missing type ignored", {{"untyped", std::nullopt, "10\n"}}, ""},
        {"type without newline", {{"bare", "raw", "10"}}, "bare"},
    };
    for (const Case& c : cases) {
        // Each case gets a tree of its own, so no device from an earlier row can be chosen.
        FakeBacklightTree tree;
        for (const Device& d : c.devices)
            tree.addDevice(d.name, d.type, d.max);
        SysfsBacklight backlight(isBuiltInDisplay, tree.root(), noBus(tree));
        EXPECT_EQ(backlight.deviceName().toStdString(), c.expected) << c.what;
        float level = -1;
        // addDevice's default brightness of 0 is a valid reading, so the read succeeds exactly
        // when a device was chosen.
        EXPECT_EQ(backlight.readBrightness(builtIn, level) == status::success, !c.expected.empty()) << c.what;
    }
}

TEST(SysfsBacklightDevice, MissingClassDirectoryMeansNoBacklight)
{
    test::TempDir dir;
    SysfsBacklight backlight(isBuiltInDisplay, QString::fromStdString((dir.path() / "absent").string()));
    // Any value would do as long as it is recognisable: an unsupported read must hand it back
    // unchanged.
    float level = 0.25f;
    EXPECT_EQ(backlight.readBrightness(builtIn, level), status::unsupported);
    EXPECT_EQ(backlight.setBrightness(builtIn, 0.5f), status::unsupported);
    EXPECT_EQ(level, 0.25f);
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(SysfsBacklightRead, OnlyTheBuiltInDisplayIsControllable)
{
    FakeBacklightTree tree;
    // 250 of 1000 gives the level 0.25 expected below.
    tree.addDevice("intel_backlight", "raw\n", "1000\n", "250\n");
    SysfsBacklight backlight(isBuiltInDisplay, tree.root(), noBus(tree));

    float level = -1;
    ASSERT_EQ(backlight.readBrightness(builtIn, level), status::success);
    EXPECT_FLOAT_EQ(level, 0.25f);

    // Reset to a value no reading can give, so that a refused read which still stored something
    // would show.
    level = -1;
    EXPECT_NE(backlight.readBrightness(external, level), status::success);
    EXPECT_NE(backlight.setBrightness(external, 0.5f), status::success);
    EXPECT_EQ(level, -1);
    // A write that slipped through for the external display would have left 500 here, half of
    // 1000.
    EXPECT_EQ(tree.brightness("intel_backlight"), "250\n");

    // Without a predicate nothing is built in.
    SysfsBacklight unwired(nullptr, tree.root(), noBus(tree));
    EXPECT_NE(unwired.readBrightness(builtIn, level), status::success);
}

TEST(SysfsBacklightRead, BadAttributesFailWithoutChangingTheLevel)
{
    // Every row has a usable max of 100, so the device itself is accepted and the failure comes
    // from its brightness file.
    struct Case {
        const char* what;
        std::optional<std::string> max;
        std::optional<std::string> brightness;
    };
    // A value over the maximum is a failed read and not a clamped one: 101 of 100 must not come
    // back as 1.0. This differs from setBrightness, where levels out of range are clamped.
    const std::vector<Case> cases = {
        {"brightness garbage", "100\n", "bright\n"},
        {"brightness negative", "100\n", "-1\n"},
        {"brightness with trailing junk", "100\n", "50 percent\n"},
        {"brightness empty", "100\n", ""},
        {"brightness above max", "100\n", "101\n"},
        {"brightness missing", "100\n", std::nullopt},
        {"brightness far too long", "100\n", std::string(4096, '7')},
    };
    for (const Case& c : cases) {
        FakeBacklightTree tree;
        tree.addDevice("panel", "raw\n", c.max, c.brightness);
        SysfsBacklight backlight(isBuiltInDisplay, tree.root(), noBus(tree));
        float level = 0.5f;
        EXPECT_NE(backlight.readBrightness(builtIn, level), status::success) << c.what;
        EXPECT_EQ(level, 0.5f) << c.what;
    }
}

TEST(SysfsBacklightRead, AttributesThatChangeOrVanishAfterTheScan)
{
    FakeBacklightTree tree;
    tree.addDevice("panel", "raw\n", "100\n", "40\n");
    SysfsBacklight backlight(isBuiltInDisplay, tree.root(), noBus(tree));
    float level = 0;
    // This first read succeeds, 40 of 100, so the same object has already used the device before
    // its files change underneath it.
    ASSERT_EQ(backlight.readBrightness(builtIn, level), status::success);
    EXPECT_FLOAT_EQ(level, 0.4f);

    // max_brightness turning to 0 (a driver being unloaded) makes the device unusable.
    tree.setFile("panel", "max_brightness", "0\n");
    // A maximum remembered from the successful read would still give 0.4 here, so the current file
    // has to count.
    EXPECT_NE(backlight.readBrightness(builtIn, level), status::success);
    EXPECT_NE(backlight.setBrightness(builtIn, 0.5f), status::success);
    EXPECT_EQ(tree.brightness("panel"), "40\n");

    // The maximum is made valid again first, which leaves the missing brightness file as the only
    // reason for the next failure.
    tree.setFile("panel", "max_brightness", "100\n");
    fs::remove(tree.deviceDir("panel") / "brightness");
    EXPECT_NE(backlight.readBrightness(builtIn, level), status::success);

    tree.removeDevice("panel");
    EXPECT_NE(backlight.readBrightness(builtIn, level), status::success);
    EXPECT_NE(backlight.setBrightness(builtIn, 0.5f), status::success);
    // The level from the first read has survived each failed read since then.
    EXPECT_FLOAT_EQ(level, 0.4f);

    // A device that appears later is found without a new backlight object.
    tree.addDevice("acpi_video0", "firmware\n", "10\n", "10\n");
    ASSERT_EQ(backlight.readBrightness(builtIn, level), status::success);
    EXPECT_FLOAT_EQ(level, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Writing without logind: the direct write

TEST(SysfsBacklightDirectWrite, LevelsAreClampedScaledAndRounded)
{
    struct Case {
        float level;
        std::string written;
    };
    // The maximum is 937, so 0.1 gives 93.7 and is written as 94, while 0.3 gives 281.1 and is
    // written as 281. Levels outside 0 to 1, infinities included, are clamped to the nearer end
    // before scaling.
    const std::vector<Case> cases = {
        {0.0f, "0\n"},
        {1.0f, "937\n"},
        {0.5f, "469\n"}, // 468.5 rounds up
        {0.1f, "94\n"},
        {0.3f, "281\n"},
        {-0.5f, "0\n"},
        {7.0f, "937\n"},
        {std::numeric_limits<float>::infinity(), "937\n"},
        {-std::numeric_limits<float>::infinity(), "0\n"},
    };
    // One tree and one backlight serve all rows, so each write must replace the text of the one
    // before. The last row leaves 0 in the file, which the NaN check after the loop relies on.
    FakeBacklightTree tree;
    tree.addDevice("intel_backlight", "raw\n", "937\n", "500\n");
    SysfsBacklight backlight(isBuiltInDisplay, tree.root(), noBus(tree));
    for (const Case& c : cases) {
        EXPECT_EQ(backlight.setBrightness(builtIn, c.level), status::success) << c.level;
        EXPECT_EQ(tree.brightness("intel_backlight"), c.written) << c.level;
        // A direct write is finished when setBrightness returns, so nothing may be left pending.
        EXPECT_FALSE(backlight.isWriting());
    }

    // NaN has no nearer end to clamp to, so it is refused, and the file keeps the 0 from the last
    // row.
    EXPECT_EQ(backlight.setBrightness(builtIn, std::nanf("")), status::invalidArgument);
    EXPECT_EQ(tree.brightness("intel_backlight"), "0\n");

    // A read right after a write sees it.
    ASSERT_EQ(backlight.setBrightness(builtIn, 0.3f), status::success);
    float level = 0;
    ASSERT_EQ(backlight.readBrightness(builtIn, level), status::success);
    // The level comes back from the stored step, 281/937 or about 0.2999, and not as the 0.3 asked
    // for. Rounding can be off by at most half a step, hence the tolerance.
    EXPECT_NEAR(level, 0.3f, 0.5 / 937);
}

TEST(SysfsBacklightDirectWrite, RefusedWriteIsAFailure)
{
    FakeBacklightTree tree;
    tree.addDevice("panel", "raw\n", "100\n", "40\n");
    tree.makeBrightnessUnwritable("panel");
    SysfsBacklight backlight(isBuiltInDisplay, tree.root(), noBus(tree));
    // Without logind the failure is in the return value. On the logind path the same failure
    // reaches only the observer, as BothRefusedIsAFailure shows.
    EXPECT_NE(backlight.setBrightness(builtIn, 0.5f), status::success);
}

// ---------------------------------------------------------------------------------------------
// Writing through logind

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

// A logind that owns the name on the private bus and serves the caller's session object.
// `answer` decides each SetBrightness call: a reply, an error, or none (left pending).
class FakeLogind {
public:
    using Answer = std::function<std::optional<QDBusMessage>(const QDBusMessage&)>;

    // The handler keeps a pointer to this object, so a FakeLogind must stay where it was built.
    // Members are initialised before the constructor body runs, so m_answer already holds accept()
    // when the handler is installed.
    explicit FakeLogind(test::DBusTestBus& bus) : m_service(bus.connect(), QString::fromLatin1(logindName))
    {
        m_service.handle(QString::fromLatin1(SysfsBacklight::sessionPath),
                         [this](const QDBusMessage& call) { return m_answer(call); });
    }
    // Tests assert this before setting a level. Without the name a call would find no logind, and
    // the direct write would hide that.
    bool ready() const { return m_service.ownsName(); }
    // The answer is looked up when a call comes in, so a new one affects later calls only. A call
    // already left pending needs reply().
    void setAnswer(Answer answer) { m_answer = std::move(answer); }
    std::vector<QDBusMessage> calls() const { return m_service.calls(QStringLiteral("SetBrightness")); }
    // Answers a call that hang() left open, which lets a test choose the moment the reply arrives.
    void reply(const QDBusMessage& call) { m_service.reply(call); }

    // Sends an empty success reply and leaves the tree alone, so a changed brightness file can
    // only come from a direct write.
    static Answer accept()
    {
        return [](const QDBusMessage& call) { return std::optional(call.createReply()); };
    }
    // The lambda keeps the two pointers and not the text, so pass string literals or strings that
    // outlive the answer.
    static Answer refuse(const char* name, const char* text)
    {
        return [name, text](const QDBusMessage& call) {
            return std::optional(call.createErrorReply(QString::fromLatin1(name), QString::fromLatin1(text)));
        };
    }
    // An empty optional means no message is sent back, so the caller goes on waiting.
    static Answer hang()
    {
        return [](const QDBusMessage&) { return std::optional<QDBusMessage>(); };
    }

private:
    test::FakeDBusService m_service;
    Answer m_answer = accept();
};

class SysfsBacklightLogindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtTestApp();
        // A fatal failure in SetUp keeps the test body from running, so no test uses the backlight
        // pointer while it is still null.
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        tree.addDevice("intel_backlight", "raw\n", "937\n", "500\n");
        backlight = std::make_unique<SysfsBacklight>(isBuiltInDisplay, tree.root(), bus.address());
        // Each finished write adds one status, in the order reported. A successful return from
        // setBrightness adds nothing by itself.
        backlight->setWriteObserver([this](int status) { outcomes.push_back(status); });
    }

    bool waitForOutcomes(std::size_t count)
    {
        // Runs the event loop while waiting, which is what lets replies and the observer through.
        // More outcomes than asked for also end the wait, so tests compare the whole list or its
        // size where the exact number matters.
        return QTest::qWaitFor([&] { return outcomes.size() >= count; }, waitMs);
    }

    test::DBusTestBus bus;
    FakeBacklightTree tree;
    std::unique_ptr<SysfsBacklight> backlight;
    std::vector<int> outcomes;
};

TEST_F(SysfsBacklightLogindTest, SetBrightnessGoesToTheCallersSession)
{
    FakeLogind logind(bus);
    ASSERT_TRUE(logind.ready());

    // Success here only means the level was accepted. Whether it was written is known when the
    // observer runs.
    ASSERT_EQ(backlight->setBrightness(builtIn, 0.5f), status::success);
    // The set returned without waiting for logind; a read meanwhile reports the level asked for.
    EXPECT_TRUE(backlight->isWriting());
    float level = 0;
    ASSERT_EQ(backlight->readBrightness(builtIn, level), status::success);
    EXPECT_FLOAT_EQ(level, 0.5f);

    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes, std::vector<int>{status::success});
    const auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 1u);
    const QDBusMessage& call = calls[0];
    EXPECT_EQ(call.interface().toStdString(), sessionInterface);
    EXPECT_EQ(call.path().toStdString(), SysfsBacklight::sessionPath);
    // Two strings and an unsigned integer: the subsystem, the device name and the raw value, in
    // that order.
    EXPECT_EQ(call.signature().toStdString(), "ssu");
    ASSERT_EQ(call.arguments().size(), 3);
    EXPECT_EQ(call.arguments()[0].toString().toStdString(), "backlight");
    EXPECT_EQ(call.arguments()[1].toString().toStdString(), "intel_backlight");
    // The raw value follows the same rounding as a direct write: 0.5 of 937 is 468.5, sent as 469.
    EXPECT_EQ(call.arguments()[2].toUInt(), 469u);
    // logind did the writing (this fake writes nothing): no direct write on top of it.
    EXPECT_EQ(tree.brightness("intel_backlight"), "500\n");
    EXPECT_FALSE(backlight->isWriting());
}

TEST_F(SysfsBacklightLogindTest, RefusalsFallBackToTheDirectWrite)
{
    struct Case {
        const char* what;
        std::function<void(FakeLogind&)> script; // empty: no logind on the bus at all
    };
    const std::vector<Case> cases = {
        {"access denied",
         [](FakeLogind& l) {
             l.setAnswer(FakeLogind::refuse("org.freedesktop.DBus.Error.AccessDenied", "not your seat"));
         }},
        {"no such device",
         [](FakeLogind& l) {
             l.setAnswer(FakeLogind::refuse("org.freedesktop.DBus.Error.InvalidArgs", "no such device"));
         }},
        {"no logind", {}},
    };
    int step = 0;
    for (const Case& c : cases) {
        // The fake lives for one row, and the row without a script never creates one.
        std::optional<FakeLogind> logind;
        if (c.script) {
            // Built in place inside the optional, because its handler points back at the object.
            logind.emplace(bus);
            ASSERT_TRUE(logind->ready()) << c.what;
            c.script(*logind);
        }
        // Outcomes of earlier rows would satisfy the wait below at once, so they are dropped
        // first.
        outcomes.clear();
        // Each row asks for a different level, 0.1, 0.2 and then 0.3, so the file must change to
        // 94, 187 and 281. A row that wrote nothing could not pass on its predecessor's text.
        const float level = 0.1f * static_cast<float>(++step);
        ASSERT_EQ(backlight->setBrightness(builtIn, level), status::success) << c.what;
        ASSERT_TRUE(waitForOutcomes(1)) << c.what;
        // The refusal itself is not reported: the observer hears once, with the result of the
        // fallback.
        EXPECT_EQ(outcomes, std::vector<int>{status::success}) << c.what;
        EXPECT_EQ(tree.brightness("intel_backlight"), std::to_string(std::lround(level * 937)) + "\n")
            << c.what;
        if (logind) {
            // A refused call is not tried again before falling back.
            EXPECT_EQ(logind->calls().size(), 1u) << c.what;
        }
    }
}

TEST_F(SysfsBacklightLogindTest, BothRefusedIsAFailure)
{
    FakeLogind logind(bus);
    ASSERT_TRUE(logind.ready());
    logind.setAnswer(FakeLogind::refuse("org.freedesktop.DBus.Error.AccessDenied", "denied"));
    tree.makeBrightnessUnwritable("intel_backlight");

    // Still a success, since both refusals come after the call has returned. The failure can only
    // show in the outcome.
    ASSERT_EQ(backlight->setBrightness(builtIn, 0.7f), status::success);
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_NE(outcomes[0], status::success);
    // A failed write has to end the pending state as well, or the backlight would look busy from
    // then on.
    EXPECT_FALSE(backlight->isWriting());
}

TEST_F(SysfsBacklightLogindTest, ALogindThatNeverAnswersTimesOutIntoTheDirectWrite)
{
    FakeLogind logind(bus);
    ASSERT_TRUE(logind.ready());
    logind.setAnswer(FakeLogind::hang());

    ASSERT_EQ(backlight->setBrightness(builtIn, 1.0f), status::success);
    // The fake never replies, so the backlight's own time limit has to end the call, and it must
    // do so within waitMs.
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes, std::vector<int>{status::success});
    EXPECT_EQ(tree.brightness("intel_backlight"), "937\n");
}

TEST_F(SysfsBacklightLogindTest, LevelsSetWhileACallIsPendingCollapseToTheLatest)
{
    FakeLogind logind(bus);
    ASSERT_TRUE(logind.ready());
    logind.setAnswer(FakeLogind::hang());

    // The first level goes out as a call. The others find it pending, and each replaces the one
    // waiting, so 0.4 and 0.6 are never sent although every set succeeds.
    for (float level : {0.2f, 0.4f, 0.6f, 0.8f})
        EXPECT_EQ(backlight->setBrightness(builtIn, level), status::success);
    // The call has to have reached the fake before calls()[0] can be used below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.calls().size() == 1; }, waitMs));
    float level = 0;
    ASSERT_EQ(backlight->readBrightness(builtIn, level), status::success);
    // The read reports the newest level asked for and not the 0.2 that is under way.
    EXPECT_FLOAT_EQ(level, 0.8f);

    // Answering the first call sends the latest level next, and nothing in between.
    logind.setAnswer(FakeLogind::accept());
    // The answer was switched before this reply, because the reply sets off the second call, which
    // would otherwise hang as well.
    logind.reply(logind.calls()[0]);
    // There is one outcome for each call sent and not for each level set, so four sets end in two.
    ASSERT_TRUE(waitForOutcomes(2));
    const auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 2u);
    // 0.2 of 937 is 187.4, sent as 187, and 0.8 is 749.6, sent as 750.
    EXPECT_EQ(calls[0].arguments()[2].toUInt(), 187u); // 0.2
    EXPECT_EQ(calls[1].arguments()[2].toUInt(), 750u); // 0.8
    EXPECT_EQ(outcomes, (std::vector<int>{status::success, status::success}));
    EXPECT_FALSE(backlight->isWriting());
}

TEST_F(SysfsBacklightLogindTest, DestroyingTheBacklightWithACallPendingIsSafe)
{
    FakeLogind logind(bus);
    ASSERT_TRUE(logind.ready());
    logind.setAnswer(FakeLogind::hang());
    ASSERT_EQ(backlight->setBrightness(builtIn, 0.5f), status::success);
    // Waits until the fake holds the call, so the backlight is destroyed with a request really
    // outstanding.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.calls().size() == 1; }, waitMs));

    backlight.reset();
    logind.reply(logind.calls()[0]);
    // The reply arrives for nobody; the event loop keeps running and nothing is written.
    QTest::qWait(100);
    // Neither the observer nor the fallback may run once the backlight is gone. A late direct
    // write would have left 469 in the file.
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(tree.brightness("intel_backlight"), "500\n");
}

} // namespace
} // namespace quilo
