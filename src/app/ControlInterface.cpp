// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ControlInterface.h"

#include "app/ProductInfo.h"
#include "core/SettingsManager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <algorithm>
#include <cmath>

namespace quilo {

namespace {
constexpr qlonglong maxMinutes = 24 * 60;
constexpr qlonglong maxSeconds = 60 * 60;
}  // namespace

ControlInterface::ControlInterface(SettingsManager& settings, ControlActions actions, QObject* parent)
    : QObject(parent), m_settings(settings), m_actions(std::move(actions))
{
    auto watch = [this](auto& published, const char* name, auto toVariant) {
        m_subscriptions.push_back(published.changes([this, name, toVariant](const auto& value) {
            announce({{QString::fromLatin1(name), toVariant(value)}});
        }));
    };
    auto asDouble = [](double v) { return QVariant(v); };
    auto asBool = [](bool v) { return QVariant(v); };
    auto asLong = [](std::int64_t v) { return QVariant(static_cast<qlonglong>(v)); };
    watch(m_settings.unifiedBrightness, "Brightness", asDouble);
    watch(m_settings.warmthLevel, "WarmthLevel", asDouble);
    watch(m_settings.autoWarmthEnabled, "AutoWarmth", asBool);
    watch(m_settings.grayscaleEnabled, "Grayscale", asBool);
    watch(m_settings.breakTimerEnabled, "BreakTimerEnabled", asBool);
    watch(m_settings.breakIntervalMinutes, "BreakIntervalMinutes", asLong);
    watch(m_settings.breakDurationSeconds, "BreakDurationSeconds", asLong);
}

ControlInterface::~ControlInterface()
{
    if (m_connection.isConnected()) {
        m_connection.unregisterObject(QString::fromLatin1(product::controlObjectPath));
        m_connection.unregisterService(QString::fromLatin1(product::controlServiceName));
    }
}

bool ControlInterface::registerOn(QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    // Claim the name first: a second instance must not export anything before it knows it is
    // the only one.
    auto* bus = connection.interface();
    const auto reply = bus->registerService(QString::fromLatin1(product::controlServiceName),
                                            QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    if (!connection.registerObject(QString::fromLatin1(product::controlObjectPath), this,
                                   QDBusConnection::ExportAllProperties | QDBusConnection::ExportScriptableSlots)) {
        bus->unregisterService(QString::fromLatin1(product::controlServiceName));
        return false;
    }
    m_connection = connection;
    return true;
}

void ControlInterface::breakStateChanged()
{
    // The countdown publishes every second; announcing each tick would wake every listener
    // (and this process's bus thread) once a second. Only a change of the state itself is
    // announced; the remaining seconds are read on demand.
    const QString state = breakState();
    if (state == m_announcedBreakState)
        return;
    m_announcedBreakState = state;
    announce({{QStringLiteral("BreakState"), state}});
}

void ControlInterface::announce(const QVariantMap& changed)
{
    if (!m_connection.isConnected())
        return;
    auto signal = QDBusMessage::createSignal(QString::fromLatin1(product::controlObjectPath),
                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(product::controlInterfaceName) << changed << QStringList();
    m_connection.send(signal);
}

bool ControlInterface::rejectNonFinite(double value)
{
    if (std::isfinite(value))
        return false;
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("The value must be a finite number"));
    return true;
}

double ControlInterface::brightness() const { return m_settings.unifiedBrightness.get(); }
void ControlInterface::setBrightness(double value)
{
    if (!rejectNonFinite(value))
        m_settings.unifiedBrightness = std::clamp(value, 0.0, 1.0);
}
double ControlInterface::warmthLevel() const { return m_settings.warmthLevel.get(); }
void ControlInterface::setWarmthLevel(double value)
{
    if (!rejectNonFinite(value))
        m_settings.warmthLevel = std::clamp(value, 0.0, 1.0);
}
bool ControlInterface::autoWarmth() const { return m_settings.autoWarmthEnabled.get(); }
void ControlInterface::setAutoWarmth(bool value) { m_settings.autoWarmthEnabled = value; }
bool ControlInterface::grayscale() const { return m_settings.grayscaleEnabled.get(); }
void ControlInterface::setGrayscale(bool value) { m_settings.grayscaleEnabled = value; }
bool ControlInterface::breakTimerEnabled() const { return m_settings.breakTimerEnabled.get(); }
void ControlInterface::setBreakTimerEnabled(bool value) { m_settings.breakTimerEnabled = value; }
qlonglong ControlInterface::breakIntervalMinutes() const { return m_settings.breakIntervalMinutes.get(); }
void ControlInterface::setBreakIntervalMinutes(qlonglong value)
{
    m_settings.breakIntervalMinutes = std::clamp<qlonglong>(value, 1, maxMinutes);
}
qlonglong ControlInterface::breakDurationSeconds() const { return m_settings.breakDurationSeconds.get(); }
void ControlInterface::setBreakDurationSeconds(qlonglong value)
{
    m_settings.breakDurationSeconds = std::clamp<qlonglong>(value, 1, maxSeconds);
}
QString ControlInterface::breakState() const
{
    return m_actions.breakState ? m_actions.breakState() : QStringLiteral("idle");
}
double ControlInterface::breakSecondsRemaining() const
{
    return m_actions.secondsRemaining ? m_actions.secondsRemaining() : 0.0;
}

void ControlInterface::OpenPopover()
{
    if (m_actions.openPopover)
        m_actions.openPopover();
}
void ControlInterface::OpenPreferences()
{
    if (m_actions.openPreferences)
        m_actions.openPreferences();
}
void ControlInterface::SkipBreak()
{
    if (m_actions.skipBreak)
        m_actions.skipBreak();
}
void ControlInterface::SnoozeBreak()
{
    if (m_actions.snoozeBreak)
        m_actions.snoozeBreak();
}
void ControlInterface::Quit()
{
    if (m_actions.quit)
        m_actions.quit();
}

bool handOverToRunningInstance(QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(product::controlServiceName),
                                               QString::fromLatin1(product::controlObjectPath),
                                               QString::fromLatin1(product::controlInterfaceName),
                                               QStringLiteral("OpenPopover"));
    const auto reply = connection.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace quilo
