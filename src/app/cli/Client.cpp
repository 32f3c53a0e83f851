// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Client.h"

#include "app/ProductInfo.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtGlobal>

#include <cmath>
#include <optional>

namespace quilo::cli {
namespace {

// Long enough for a busy instance; a hung one must not hang the key binding for long.
constexpr int replyTimeoutMs = 5000;

// The control interface of the running instance, one blocking call at a time. The first
// failure is kept (with its exit status) and every later call is skipped.
class Remote {
public:
    Remote(QDBusConnection bus, std::FILE* err) : m_bus(std::move(bus)), m_err(err) {}

    bool failed() const { return m_exit != Exit::ok; }
    Exit exit() const { return m_exit; }

    std::optional<QVariant> get(const char* property)
    {
        const auto reply = send(propertiesCall("Get") << QString::fromLatin1(property));
        if (!reply || reply->arguments().isEmpty())
            return std::nullopt;
        return reply->arguments().constFirst().value<QDBusVariant>().variant();
    }

    void set(const char* property, const QVariant& value)
    {
        send(propertiesCall("Set") << QString::fromLatin1(property)
                                   << QVariant::fromValue(QDBusVariant(value)));
    }

    void call(const char* method)
    {
        send(QDBusMessage::createMethodCall(service(), path(),
                                            QString::fromLatin1(product::controlInterfaceName),
                                            QString::fromLatin1(method)));
    }

private:
    static QString service() { return QString::fromLatin1(product::controlServiceName); }
    static QString path() { return QString::fromLatin1(product::controlObjectPath); }

    static QDBusMessage propertiesCall(const char* method)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service(), path(), QStringLiteral("org.freedesktop.DBus.Properties"),
            QString::fromLatin1(method));
        message << QString::fromLatin1(product::controlInterfaceName);
        return message;
    }

    std::optional<QDBusMessage> send(QDBusMessage message)
    {
        if (failed())
            return std::nullopt;
        // The D-Bus service file could start Quilo for this call; a command is for a running one.
        message.setAutoStartService(false);
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, replyTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return reply;
        const QString name = reply.errorName();
        if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            fail(Exit::notRunning, "Quilo is not running (start it with: quilo)");
        } else if (name == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                   name == QStringLiteral("org.freedesktop.DBus.Error.Timeout")) {
            fail(Exit::failed, "Quilo did not answer");
        } else {
            fail(Exit::failed, "Quilo refused: " + reply.errorMessage().toStdString());
        }
        return std::nullopt;
    }

    void fail(Exit exit, const std::string& message)
    {
        m_exit = exit;
        std::fprintf(m_err, "quilo: %s\n", message.c_str());
    }

    QDBusConnection m_bus;
    std::FILE* m_err;
    Exit m_exit = Exit::ok;
};

std::string percent(double fraction)
{
    return std::to_string(std::lround(fraction * 100)) + "%";
}

const char* onOff(bool value)
{
    return value ? "on" : "off";
}

bool switched(Switch toggle, bool current)
{
    return toggle == Switch::toggle ? !current : toggle == Switch::on;
}

// "counting 860": the state and, while a countdown or a break runs, the whole seconds left;
// "paused call": while paused, why ("meeting", "call", "away").
std::string breakStatus(Remote& remote)
{
    const auto state = remote.get("BreakState");
    const auto seconds = remote.get("BreakSecondsRemaining");
    if (!state || !seconds)
        return {};
    std::string text = state->toString().toStdString();
    if (text == "paused") {
        const auto reason = remote.get("BreakPauseReason");
        if (reason && !reason->toString().isEmpty())
            text += " " + reason->toString().toStdString();
    }
    const double left = seconds->toDouble();
    if (std::isfinite(left) && left > 0)
        text += " " + std::to_string(static_cast<long long>(std::ceil(left)));
    return text;
}

// Sets a level property from `level` (a step is taken from the current value).
void setLevel(Remote& remote, const char* property, const Level& level)
{
    double current = 0;
    if (level.relative) {
        const auto value = remote.get(property);
        if (!value)
            return;
        current = value->toDouble();
    }
    remote.set(property, level.applyTo(current));
}

void setSwitch(Remote& remote, const char* property, Switch toggle)
{
    bool current = false;
    if (toggle == Switch::toggle) {
        const auto value = remote.get(property);
        if (!value)
            return;
        current = value->toBool();
    }
    remote.set(property, switched(toggle, current));
}

} // namespace

Exit run(const Command& command, QDBusConnection bus, std::FILE* out, std::FILE* err)
{
    if (!bus.isConnected()) {
        std::fprintf(err, "quilo: no session bus to reach Quilo on (%s)\n",
                     bus.lastError().message().toStdString().c_str());
        return Exit::notRunning;
    }
    Remote remote(bus, err);
    std::vector<std::string> lines;
    const auto show = [&](const char* label, const std::optional<std::string>& text) {
        if (text && !remote.failed())
            lines.push_back(label ? std::string(label) + " " + *text : *text);
    };
    const auto level = [&](const char* property) -> std::optional<std::string> {
        const auto value = remote.get(property);
        return value ? std::optional(percent(value->toDouble())) : std::nullopt;
    };
    const auto flag = [&](const char* property) -> std::optional<std::string> {
        const auto value = remote.get(property);
        return value ? std::optional<std::string>(onOff(value->toBool())) : std::nullopt;
    };
    const auto warmth = [&]() -> std::optional<std::string> {
        const auto text = level("WarmthLevel");
        const auto automatic = remote.get("AutoWarmth");
        return text && automatic ? std::optional(*text + (automatic->toBool() ? " auto" : " manual"))
                                 : std::nullopt;
    };

    using Verb = Command::Verb;
    switch (command.verb) {
    case Verb::status:
        show("brightness", level("Brightness"));
        show("warmth", warmth());
        show("eye-relief", flag("Grayscale"));
        show("breaks", flag("BreakTimerEnabled"));
        show("break", breakStatus(remote));
        break;
    case Verb::brightness:
        if (command.level)
            setLevel(remote, "Brightness", *command.level);
        else
            show(nullptr, level("Brightness"));
        break;
    case Verb::warmth:
        if (command.level) {
            remote.set("AutoWarmth", false);
            setLevel(remote, "WarmthLevel", *command.level);
        } else {
            show(nullptr, warmth());
        }
        break;
    case Verb::warmthAuto:
    case Verb::warmthManual:
        remote.set("AutoWarmth", command.verb == Verb::warmthAuto);
        break;
    case Verb::eyeRelief:
        if (command.toggle)
            setSwitch(remote, "Grayscale", *command.toggle);
        else
            show(nullptr, flag("Grayscale"));
        break;
    case Verb::breaks:
        if (command.toggle)
            setSwitch(remote, "BreakTimerEnabled", *command.toggle);
        break;
    case Verb::breakStatus:
        show(nullptr, breakStatus(remote));
        break;
    case Verb::breakSkip:
        remote.call("SkipBreak");
        break;
    case Verb::breakSnooze:
        remote.call("SnoozeBreak");
        break;
    case Verb::popover:
        remote.call("OpenPopover");
        break;
    case Verb::preferences:
        remote.call("OpenPreferences");
        break;
    case Verb::quit:
        remote.call("Quit");
        break;
    }
    if (remote.failed())
        return remote.exit();
    for (const auto& line : lines)
        std::fprintf(out, "%s\n", line.c_str());
    return Exit::ok;
}

int runCommandLine(const std::vector<std::string>& words, int argc, char** argv)
{
    const Parsed parsed = parseCommand(words);
    if (!parsed.command) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return static_cast<int>(Exit::usage);
    }
    // What a command prints is its interface (scripts read it): Qt's own warnings (such as
    // QtDBus's, now and then, about a type it is still registering on its thread) are not the
    // command's to show. Critical and fatal messages still reach standard error.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "quilo: %s\n", message.toLocal8Bit().constData());
    });
    QCoreApplication app(argc, argv);
    return static_cast<int>(run(*parsed.command, QDBusConnection::sessionBus(), stdout, stderr));
}

} // namespace quilo::cli
