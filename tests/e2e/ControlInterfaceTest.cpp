// SPDX-License-Identifier: GPL-3.0-or-later
// The control interface as scripts and strangers reach it: the README's own dbus-send lines,
// values that must be refused, hand-edited settings read back as Quilo uses them, oversized
// arguments and a flood of calls.
#include "E2eFixture.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

namespace quilo::test {
namespace {

const QString service = QStringLiteral("app.quilo.Quilo");
const QString path = QStringLiteral("/app/quilo/Quilo");
const QString interface = QStringLiteral("app.quilo.Quilo1");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

const std::vector<std::string> settledSettings{
    "unifiedBrightness=0.6",
    "autoWarmthEnabled=false",
    "warmthLevel=0.25",
    "isFirstLaunch=false",
};

class ControlInterfaceTest : public E2eFixture {
protected:
    QuiloProcess& startSettled(const std::vector<std::string>& settings = settledSettings)
    {
        writeSettings(settings);
        auto& quilo = startQuilo();
        EXPECT_TRUE(waitForControlInterface(quilo));
        return quilo;
    }

    QDBusMessage set(const QString& name, const QVariant& value, QDBusConnection& connection)
    {
        auto call = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Set"));
        call << interface << name << QVariant::fromValue(QDBusVariant(value));
        return connection.call(call, QDBus::Block, 10000);
    }
    QDBusMessage get(const QString& name, QDBusConnection& connection)
    {
        auto call = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
        call << interface << name;
        return connection.call(call, QDBus::Block, 10000);
    }
};

// What a value must be is checked by the interface; refused values change nothing.
TEST_F(ControlInterfaceTest, RefusesWhatIsNotAValueOfTheProperty)
{
    startSettled();
    struct Case {
        const char* what;
        QString property;
        QVariant value;
        QString error;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {"NaN", QStringLiteral("Brightness"), std::nan(""), invalidArgs},
        {"+inf", QStringLiteral("Brightness"), inf, invalidArgs},
        {"-inf", QStringLiteral("WarmthLevel"), -inf, invalidArgs},
        {"inf minutes", QStringLiteral("BreakIntervalMinutes"), inf, invalidArgs},
        {"text for a number", QStringLiteral("Brightness"), QStringLiteral("0.3"), invalidArgs},
        {"number for a flag", QStringLiteral("Grayscale"), 1, invalidArgs},
        {"read-only", QStringLiteral("BreakState"), QStringLiteral("idle"),
         QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")},
        {"read-only reason", QStringLiteral("BreakPauseReason"), QStringLiteral("away"),
         QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")},
        {"a QObject property", QStringLiteral("objectName"), QStringLiteral("x"),
         QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")},
        {"a huge string", QStringLiteral("Brightness"), QString(8 * 1024 * 1024, QLatin1Char('x')),
         invalidArgs},
    };
    for (const Case& c : cases) {
        const QDBusMessage reply = set(c.property, c.value, client());
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.what;
        EXPECT_EQ(reply.errorName(), c.error) << c.what << ": " << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(get(QStringLiteral("objectName"), client()).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
    EXPECT_EQ(controlProperty(QStringLiteral("Brightness")).toDouble(), 0.6);
    EXPECT_EQ(controlProperty(QStringLiteral("WarmthLevel")).toDouble(), 0.25);
    EXPECT_EQ(settingOnDisk(QStringLiteral("unifiedBrightness")).toDouble(), 0.6);
    // Not paused: no reason.
    EXPECT_EQ(controlProperty(QStringLiteral("BreakPauseReason")).toString(), QString());

    auto introspect = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QString xml = client().call(introspect).arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("name=\"Brightness\""))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("objectName"))) << xml.toStdString();
}

// Reads report what Quilo works with, not what a hand-edited file holds.
TEST_F(ControlInterfaceTest, ReadsReportTheValuesInUse)
{
    startSettled({"unifiedBrightness=nan", "warmthLevel=-1", "autoWarmthEnabled=false",
                  "breakIntervalMinutes=99999999999", "breakDurationSeconds=0", "isFirstLaunch=false"});
    EXPECT_EQ(controlProperty(QStringLiteral("Brightness")).toDouble(), 1.0);
    EXPECT_EQ(controlProperty(QStringLiteral("WarmthLevel")).toDouble(), 0.0);
    EXPECT_EQ(controlProperty(QStringLiteral("BreakIntervalMinutes")).toLongLong(), 1440);
    EXPECT_EQ(controlProperty(QStringLiteral("BreakDurationSeconds")).toLongLong(), 1);
    // Written values are clamped on the way in.
    EXPECT_EQ(setControlProperty(QStringLiteral("Brightness"), 7.0), QString());
    EXPECT_EQ(controlProperty(QStringLiteral("Brightness")).toDouble(), 1.0);
}

// Every dbus-send line of the README, run as written (no --print-reply: the caller does not
// wait for an answer), does what the README says.
TEST_F(ControlInterfaceTest, TheReadmeCommandsWork)
{
    auto& quilo = startSettled();
    std::ifstream readme(QUILO_README);
    std::stringstream text;
    text << readme.rdbuf();
    // Continuation lines joined.
    const std::string joined = std::regex_replace(text.str(), std::regex("\\\\\\n\\s*"), " ");
    std::vector<std::string> commands;
    std::istringstream lines(joined);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("dbus-send ", 0) == 0)
            commands.push_back(line);
    }
    ASSERT_FALSE(commands.empty());
    QProcessEnvironment env;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus().address());
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    for (const std::string& command : commands) {
        QProcess shell;
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
        ASSERT_TRUE(shell.waitForFinished(30000)) << command;
        EXPECT_EQ(shell.exitCode(), 0) << command << "\n" << shell.readAllStandardError().toStdString();
        if (command.find("string:Brightness variant:double:0.3") != std::string::npos) {
            EXPECT_TRUE(waitUntil([&] {
                return controlProperty(QStringLiteral("Brightness")).toDouble() == 0.3;
            })) << command;
            EXPECT_TRUE(waitForRamps(expectedOnOutputs(0.3, 0.25, currentRamps()), 1, quilo)) << command;
        }
    }
    EXPECT_TRUE(quilo.isRunning());
}

// A client that floods the interface gets answers, and so does everyone else meanwhile; the
// last value it wrote is the one applied. (How fast is measured in bench/, not here.)
TEST_F(ControlInterfaceTest, AFloodOfCallsLeavesOthersAnswered)
{
    auto& quilo = startSettled();
    QDBusConnection flooder = bus().connect();
    constexpr int calls = 100000;
    for (int i = 1; i <= calls; ++i) {
        auto call = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Set"));
        call << interface << QStringLiteral("Brightness")
             << QVariant::fromValue(QDBusVariant(0.2 + 0.5 * i / calls));
        flooder.send(call);
    }
    const QDBusMessage reply = get(QStringLiteral("WarmthLevel"), client());
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(waitUntil([&] { return controlProperty(QStringLiteral("Brightness")).toDouble() == 0.7; }));
    EXPECT_TRUE(waitForRamps(expectedOnOutputs(0.7, 0.25, currentRamps()), 1, quilo));
    EXPECT_TRUE(quilo.isRunning());
}

} // namespace
} // namespace quilo::test
