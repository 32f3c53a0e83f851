// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakePowerDevil.h"

#include <QVariantMap>

namespace quilo::test {
namespace {

const QString root = QStringLiteral("/org/kde/ScreenBrightness");
const QString rootInterface = QStringLiteral("org.kde.ScreenBrightness");

} // namespace

FakePowerDevil::FakePowerDevil(QDBusConnection connection)
    : m_service(std::move(connection), QStringLiteral("org.kde.ScreenBrightness"))
{
    m_service.handle(root, [this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        QVariantMap properties{{QStringLiteral("DisplaysDBusNames"), m_names}};
        return call.createReply(QVariant::fromValue(properties));
    });
}

void FakePowerDevil::add(const QString& name, FakeDisplay display)
{
    m_names << name;
    m_displays[name] = std::move(display);
    m_service.handle(
        root + u'/' + name, [this, name](const QDBusMessage& call) -> std::optional<QDBusMessage> {
            FakeDisplay& d = m_displays[name];
            if (call.member() == QLatin1String("SetBrightnessWithContext")) {
                const auto args = call.arguments();
                d.brightness = args.at(0).toInt();
                m_service.emitSignal(root, rootInterface, QStringLiteral("BrightnessChanged"),
                                     {name, args.at(0).toInt(), call.service(), args.at(2).toString()});
                return call.createReply();
            }
            QVariantMap properties{{QStringLiteral("Label"), d.label},
                                   {QStringLiteral("IsInternal"), d.isInternal},
                                   {QStringLiteral("MaxBrightness"), d.maxBrightness},
                                   {QStringLiteral("Brightness"), d.brightness}};
            return call.createReply(QVariant::fromValue(properties));
        });
}

void FakePowerDevil::announceAdded(const QString& name)
{
    m_service.emitSignal(root, rootInterface, QStringLiteral("DisplayAdded"), {name});
}

void FakePowerDevil::changeElsewhere(const QString& name, int brightness)
{
    m_displays[name].brightness = brightness;
    m_service.emitSignal(root, rootInterface, QStringLiteral("BrightnessChanged"),
                         {name, brightness, QStringLiteral(":1.99"), QString()});
}

std::vector<QDBusMessage> FakePowerDevil::sets() const
{
    return m_service.calls(QStringLiteral("SetBrightnessWithContext"));
}

} // namespace quilo::test
