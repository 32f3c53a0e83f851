// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeMutter.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>

namespace quilo::test {

namespace {

const QString mutterName = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString mutterPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
const QString colorPath = QStringLiteral("/org/gnome/SettingsDaemon/Color");
const QString colorInterface = QStringLiteral("org.gnome.SettingsDaemon.Color");

// The three arrays of GetResources, written element by element in Mutter's signatures.
struct CrtcEntry {
    uint id = 0;
    qlonglong winsys = 0;
    int x = 0, y = 0, width = 0, height = 0, mode = 0;
    uint transform = 0;
    QList<uint> transforms{0};
    QVariantMap properties{};
};
struct OutputEntry {
    uint id = 0;
    qlonglong winsys = 0;
    int crtc = -1;
    QList<uint> possibleCrtcs{};
    QString name{};
    QList<uint> modes{}, clones{};
    QVariantMap properties{};
};
struct ModeEntry {
    uint id = 0;
    qlonglong winsys = 0;
    uint width = 0, height = 0;
    double frequency = 60.0;
    uint flags = 0;
};

} // namespace
} // namespace quilo::test

Q_DECLARE_METATYPE(quilo::test::CrtcEntry)
Q_DECLARE_METATYPE(quilo::test::OutputEntry)
Q_DECLARE_METATYPE(quilo::test::ModeEntry)

namespace quilo::test {
namespace {

QDBusArgument& operator<<(QDBusArgument& a, const CrtcEntry& c)
{
    a.beginStructure();
    a << c.id << c.winsys << c.x << c.y << c.width << c.height << c.mode << c.transform << c.transforms
      << c.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, CrtcEntry& c)
{
    a.beginStructure();
    a >> c.id >> c.winsys >> c.x >> c.y >> c.width >> c.height >> c.mode >> c.transform >> c.transforms >>
        c.properties;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const OutputEntry& o)
{
    a.beginStructure();
    a << o.id << o.winsys << o.crtc << o.possibleCrtcs << o.name << o.modes << o.clones << o.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, OutputEntry& o)
{
    a.beginStructure();
    a >> o.id >> o.winsys >> o.crtc >> o.possibleCrtcs >> o.name >> o.modes >> o.clones >> o.properties;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const ModeEntry& m)
{
    a.beginStructure();
    a << m.id << m.winsys << m.width << m.height << m.frequency << m.flags;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ModeEntry& m)
{
    a.beginStructure();
    a >> m.id >> m.winsys >> m.width >> m.height >> m.frequency >> m.flags;
    a.endStructure();
    return a;
}

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<CrtcEntry>();
        qDBusRegisterMetaType<QList<CrtcEntry>>();
        qDBusRegisterMetaType<OutputEntry>();
        qDBusRegisterMetaType<QList<OutputEntry>>();
        qDBusRegisterMetaType<ModeEntry>();
        qDBusRegisterMetaType<QList<ModeEntry>>();
        qDBusRegisterMetaType<QList<ushort>>();
        return true;
    }();
    (void)registered;
}

QList<ushort> toList(const std::vector<std::uint16_t>& v)
{
    return QList<ushort>(v.begin(), v.end());
}

std::vector<std::uint16_t> toVector(const QVariant& v)
{
    const auto list = qdbus_cast<QList<ushort>>(v);
    return std::vector<std::uint16_t>(list.begin(), list.end());
}

} // namespace

FakeMutter::FakeMutter(QDBusConnection connection, std::vector<Monitor> monitors)
    : m_service(std::move(connection), mutterName)
{
    registerTypes();
    reset(std::move(monitors));
    m_service.handle(mutterPath, [this](const QDBusMessage& call) { return handle(call); });
}

GammaRamp FakeMutter::identity(std::size_t size)
{
    std::vector<float> linear(size);
    for (std::size_t i = 0; i < size; ++i)
        linear[i] = size > 1 ? float(i) / float(size - 1) : 0.0f;
    return makeGammaRamp(linear, linear, linear, size);
}

void FakeMutter::reset(std::vector<Monitor> monitors)
{
    m_monitors = std::move(monitors);
    m_luts.clear();
    for (std::size_t i = 0; i < m_monitors.size(); ++i)
        m_luts[std::uint32_t(i)] = identity(m_monitors[i].gammaSize);
}

void FakeMutter::replug(std::vector<Monitor> monitors)
{
    reset(std::move(monitors));
    ++m_serial;
    m_service.emitSignal(mutterPath, mutterName, QStringLiteral("MonitorsChanged"));
}

void FakeMutter::rewrite(std::uint32_t crtc, GammaRamp ramp)
{
    m_luts[crtc] = std::move(ramp);
}

std::size_t FakeMutter::installsOn(std::uint32_t crtc) const
{
    return std::size_t(std::count_if(m_installs.begin(), m_installs.end(),
                                     [crtc](const Install& i) { return i.crtc == crtc; }));
}

GammaRamp FakeMutter::lastInstallOn(std::uint32_t crtc) const
{
    for (auto it = m_installs.rbegin(); it != m_installs.rend(); ++it) {
        if (it->crtc == crtc)
            return it->ramp;
    }
    return {};
}

void FakeMutter::forgetInstalls()
{
    m_installs.clear();
    m_service.forgetCalls();
}

std::optional<QDBusMessage> FakeMutter::handle(const QDBusMessage& call)
{
    const QString member = call.member();
    const QVariantList args = call.arguments();
    if (member == QLatin1String("GetResources")) {
        QList<CrtcEntry> crtcs;
        QList<OutputEntry> outputs;
        for (std::size_t i = 0; i < m_monitors.size(); ++i) {
            const Monitor& m = m_monitors[i];
            crtcs << CrtcEntry{uint(i), qlonglong(100 + i), m.x, m.y, m.width, m.height, int(i)};
            QVariantMap properties{{"primary", m.primary},
                                   {"connector-type", QString::fromStdString(m.connectorType)},
                                   {"display-name", QStringLiteral("Monitor")}};
            outputs << OutputEntry{
                uint(i),   m.winsysId, int(i),    {uint(i)}, QString::fromStdString(m.connector),
                {uint(i)}, {},         properties};
        }
        return call.createReply({m_serial, QVariant::fromValue(crtcs), QVariant::fromValue(outputs),
                                 QVariant::fromValue(QList<ModeEntry>{}), 8192, 8192});
    }
    if (member != QLatin1String("GetCrtcGamma") && member != QLatin1String("SetCrtcGamma"))
        return call.createErrorReply(QDBusError::UnknownMethod, member);
    if (args.value(0).toUInt() != m_serial)
        return call.createErrorReply(QDBusError::AccessDenied,
                                     "The requested configuration is based on stale information");
    const std::uint32_t crtc = args.value(1).toUInt();
    if (!m_luts.count(crtc))
        return call.createErrorReply(QDBusError::InvalidArgs, "Invalid crtc id");
    if (member == QLatin1String("GetCrtcGamma")) {
        const GammaRamp& lut = m_luts[crtc];
        return call.createReply({QVariant::fromValue(toList(lut.red)), QVariant::fromValue(toList(lut.green)),
                                 QVariant::fromValue(toList(lut.blue))});
    }
    GammaRamp ramp{toVector(args.value(2)), toVector(args.value(3)), toVector(args.value(4))};
    m_luts[crtc] = ramp;
    m_installs.push_back(Install{m_serial, crtc, std::move(ramp)});
    return call.createReply();
}

FakeNightLight::FakeNightLight(QDBusConnection connection)
    : m_service(std::move(connection), QStringLiteral("org.gnome.SettingsDaemon.Color"))
{
    m_service.handle(colorPath, [this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        if (call.member() != QLatin1String("GetAll"))
            return call.createErrorReply(QDBusError::UnknownMethod, call.member());
        const QVariantMap properties{{"NightLightActive", m_active}, {"Temperature", m_temperature}};
        return call.createReply(QVariant::fromValue(properties));
    });
}

void FakeNightLight::set(bool active, unsigned temperature)
{
    m_active = active;
    m_temperature = temperature;
    const QVariantMap changed{{"NightLightActive", active}, {"Temperature", temperature}};
    m_service.emitSignal(colorPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"),
                         {colorInterface, QVariant::fromValue(changed), QStringList{}});
}

} // namespace quilo::test
