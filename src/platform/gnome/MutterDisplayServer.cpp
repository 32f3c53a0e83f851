// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/MutterDisplayServer.h"

#include "platform/common/OutputClassifier.h"
#include "platform/gnome/MutterBusWatch.h"
#include "platform/gnome/MutterNames.h"
#include "platform/gnome/NightLightBlend.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace quilo {

namespace {

constexpr int callTimeoutMs = 5000;

void sayOnce(bool& said, const char* line)
{
    if (said)
        return;
    said = true;
    std::fprintf(stderr, "quilo: %s\n", line);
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

bool isBuiltInConnector(const QVariantMap& properties, const std::string& name)
{
    const QString type = properties.value(QStringLiteral("connector-type")).toString();
    for (const char* builtIn : {"eDP", "LVDS", "DSI"}) {
        if (type.compare(QLatin1String(builtIn), Qt::CaseInsensitive) == 0)
            return true;
    }
    return isBuiltInOutputName(name);
}

} // namespace

// What one GetResources answer says, or none when it is not the documented shape.
struct ParsedResources {
    std::uint32_t serial = 0;
    struct Crtc {
        Rect bounds;
        int mode = -1;
    };
    std::map<std::uint32_t, Crtc> crtcs;
    struct Output {
        std::int64_t winsysId = 0;
        int crtc = -1;
        std::string name;
        QVariantMap properties;
    };
    std::vector<Output> outputs;
};

static std::optional<ParsedResources> parseResources(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage ||
        reply.signature() != QLatin1String("ua(uxiiiiiuaua{sv})a(uxiausauaua{sv})a(uxuudu)ii"))
        return std::nullopt;
    const QVariantList args = reply.arguments();
    ParsedResources parsed;
    parsed.serial = args.at(0).toUInt();

    const QDBusArgument crtcs = args.at(1).value<QDBusArgument>();
    crtcs.beginArray();
    while (!crtcs.atEnd()) {
        uint id = 0, transform = 0;
        qlonglong winsys = 0;
        int x = 0, y = 0, width = 0, height = 0, mode = -1;
        QList<uint> transforms;
        QVariantMap properties;
        crtcs.beginStructure();
        crtcs >> id >> winsys >> x >> y >> width >> height >> mode >> transform >> transforms >> properties;
        crtcs.endStructure();
        parsed.crtcs[id] =
            ParsedResources::Crtc{Rect{double(x), double(y), double(width), double(height)}, mode};
    }
    crtcs.endArray();

    const QDBusArgument outputs = args.at(2).value<QDBusArgument>();
    outputs.beginArray();
    while (!outputs.atEnd()) {
        uint id = 0;
        qlonglong winsys = 0;
        int crtc = -1;
        QList<uint> possible, modes, clones;
        QString name;
        QVariantMap properties;
        outputs.beginStructure();
        outputs >> id >> winsys >> crtc >> possible >> name >> modes >> clones >> properties;
        outputs.endStructure();
        parsed.outputs.push_back(ParsedResources::Output{winsys, crtc, name.toStdString(), properties});
    }
    outputs.endArray();
    return parsed;
}

MutterDisplayServer::MutterDisplayServer(QDBusConnection bus, RunLoop& loop)
    : MutterDisplayServer(std::move(bus), loop, Options{})
{
}

MutterDisplayServer::MutterDisplayServer(QDBusConnection bus, RunLoop& loop, Options options)
    : m_bus(std::move(bus)), m_loop(loop), m_options(options)
{
    qDBusRegisterMetaType<QList<ushort>>();
    m_watch = std::make_unique<MutterBusWatch>(m_bus, *this);
    readNightLight();
    readResources();
    if (m_options.checkInterval > 0)
        m_checkTimer = m_loop.schedule(
            m_options.checkInterval, true, [this] { checkTables(); }, TimerPrecision::coarse);
}

MutterDisplayServer::~MutterDisplayServer()
{
    *m_alive = false;
    m_watch.reset();
}

// Sends `call` and hands its answer (a reply or an error) to `done` on the main thread, unless
// this object has gone by then.
template <typename Done>
static void callAsync(QDBusConnection& bus, QObject* context, const QDBusMessage& call, Done done)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->reply());
    });
}

static QDBusMessage mutterCall(const char* member, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(mutter::service, mutter::path, mutter::interface,
                                                       QLatin1String(member));
    call.setArguments(arguments);
    return call;
}

// ---------------------------------------------------------------------------------------------
// Configuration

void MutterDisplayServer::readResources()
{
    if (m_lost)
        return;
    const std::uint64_t generation = ++m_generation;
    callAsync(
        m_bus, m_watch.get(), mutterCall("GetResources"), [this, generation](const QDBusMessage& reply) {
            if (generation != m_generation)
                return;
            static bool saidUnreachable = false, saidGarbage = false;
            if (reply.type() == QDBusMessage::ErrorMessage) {
                sayOnce(saidUnreachable,
                        "Mutter's display configuration does not answer; the screens cannot be dimmed "
                        "below the backlight");
                return;
            }
            auto parsed = parseResources(reply);
            if (!parsed) {
                sayOnce(saidGarbage,
                        "Mutter's display configuration answered in an unknown form; the screens cannot "
                        "be dimmed below the backlight");
                return;
            }
            std::vector<Output> outputs;
            std::vector<std::uint32_t> crtcs;
            for (const auto& o : parsed->outputs) {
                const auto crtc = parsed->crtcs.find(std::uint32_t(o.crtc));
                if (o.crtc < 0 || crtc == parsed->crtcs.end() || crtc->second.mode < 0)
                    continue;
                Output output;
                output.id = static_cast<DisplayId>(o.winsysId);
                output.crtc = crtc->first;
                output.name = o.name;
                output.bounds = crtc->second.bounds;
                output.isMain = o.properties.value(QStringLiteral("primary")).toBool();
                output.isBuiltIn = isBuiltInConnector(o.properties, o.name);
                outputs.push_back(std::move(output));
                crtcs.push_back(crtc->first);
            }
            if (!outputs.empty() &&
                std::none_of(outputs.begin(), outputs.end(), [](const Output& o) { return o.isMain; }))
                outputs.front().isMain = true;
            const std::uint32_t serial = parsed->serial;
            readRamps(
                serial, crtcs,
                [this, generation, serial, outputs](std::map<std::uint32_t, GammaRamp> onScreen) mutable {
                    if (generation == m_generation)
                        applyResources(serial, std::move(outputs), std::move(onScreen), true);
                });
        });
}

void MutterDisplayServer::readRamps(std::uint32_t serial, std::vector<std::uint32_t> crtcs,
                                    std::function<void(std::map<std::uint32_t, GammaRamp>)> done)
{
    std::sort(crtcs.begin(), crtcs.end());
    crtcs.erase(std::unique(crtcs.begin(), crtcs.end()), crtcs.end());
    struct Pending {
        std::size_t left = 0;
        std::map<std::uint32_t, GammaRamp> ramps;
        bool stale = false;
    };
    auto pending = std::make_shared<Pending>();
    pending->left = crtcs.size();
    // Writes made after the question was asked make the answer out of date for that CRTC.
    auto writesAtStart = std::make_shared<std::map<std::uint32_t, std::uint64_t>>(m_writeCount);
    auto finish = [this, pending, writesAtStart, done] {
        for (auto it = pending->ramps.begin(); it != pending->ramps.end();) {
            if ((*writesAtStart)[it->first] != m_writeCount[it->first])
                it = pending->ramps.erase(it);
            else
                ++it;
        }
        if (pending->stale)
            readResources();
        else
            done(std::move(pending->ramps));
    };
    if (crtcs.empty()) {
        finish();
        return;
    }
    for (std::uint32_t crtc : crtcs) {
        callAsync(m_bus, m_watch.get(), mutterCall("GetCrtcGamma", {serial, crtc}),
                  [pending, crtc, finish](const QDBusMessage& reply) {
                      if (reply.type() == QDBusMessage::ReplyMessage &&
                          reply.signature() == QLatin1String("aqaqaq")) {
                          const QVariantList args = reply.arguments();
                          GammaRamp ramp{toVector(args.at(0)), toVector(args.at(1)), toVector(args.at(2))};
                          if (ramp.size() > 0 && ramp.green.size() == ramp.size() &&
                              ramp.blue.size() == ramp.size())
                              pending->ramps[crtc] = std::move(ramp);
                      } else if (reply.errorName() ==
                                 QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
                          pending->stale = true; // the serial moved on: the configuration changed
                      }
                      if (--pending->left == 0)
                          finish();
                  });
    }
}

void MutterDisplayServer::applyResources(std::uint32_t serial, std::vector<Output> outputs,
                                         std::map<std::uint32_t, GammaRamp> onScreen, bool report)
{
    m_serial = serial;
    m_outputs = std::move(outputs);
    m_connected = true;
    for (const auto& [crtc, ramp] : onScreen)
        m_gammaSize[crtc] = ramp.size();
    // Displays that have gone forget their tables; CRTCs nobody uses any more are Mutter's.
    std::erase_if(m_lastTables, [this](const auto& entry) { return find(entry.first) == nullptr; });
    std::erase_if(m_written, [this](const auto& entry) {
        return std::none_of(m_outputs.begin(), m_outputs.end(), [&](const Output& o) {
            return o.crtc == entry.first && m_lastTables.count(o.id);
        });
    });
    compareAndReinstall(onScreen);
    if (report)
        m_screenObservers.notify();
}

void MutterDisplayServer::compareAndReinstall(const std::map<std::uint32_t, GammaRamp>& onScreen)
{
    bool calibrationChanged = false;
    for (const auto& [crtc, shown] : onScreen) {
        const auto written = m_written.find(crtc);
        if (written != m_written.end() && written->second == shown)
            continue; // ours, still on screen
        // Mutter's own tables: the first look, or Mutter rewrote them (Night Light, a profile).
        // At the first look a dead run's saved calibration goes before what it left on screen.
        const GammaRamp* ramp = &shown;
        bool recovered = false;
        if (const auto saved = m_recovered.find(crtc); saved != m_recovered.end()) {
            if (!m_calibration.count(crtc) && saved->second.size() == shown.size() && saved->second != shown) {
                ramp = &saved->second;
                recovered = true;
            }
        }
        auto& calibration = m_calibration[crtc];
        if (calibration != *ramp) {
            calibration = *ramp;
            calibrationChanged = true;
        }
        m_recovered.erase(crtc);
        m_written.erase(crtc);
        bool ours = false;
        for (const auto& o : m_outputs) {
            if (o.crtc == crtc && m_lastTables.count(o.id)) {
                install(o);
                ours = true;
            }
        }
        if (recovered && !ours)
            sendRamp(crtc, calibration);
    }
    if (calibrationChanged)
        m_calibrationObservers.notify();
}

void MutterDisplayServer::checkTables()
{
    if (!m_connected || m_lost || m_written.empty())
        return;
    std::vector<std::uint32_t> crtcs;
    for (const auto& [crtc, ramp] : m_written)
        crtcs.push_back(crtc);
    const std::uint64_t generation = m_generation;
    readRamps(m_serial, crtcs, [this, generation](std::map<std::uint32_t, GammaRamp> onScreen) {
        if (generation == m_generation)
            compareAndReinstall(onScreen);
    });
}

void MutterDisplayServer::handleMonitorsChanged()
{
    readResources();
}

void MutterDisplayServer::handleMutterOwnerChanged(bool present)
{
    if (present || !m_connected || m_lost)
        return;
    m_lost = true;
    m_checkTimer.invalidate();
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (auto a = alive.lock(); a && *a)
            m_lostObservers.notify();
    });
}

// ---------------------------------------------------------------------------------------------
// Night Light

void MutterDisplayServer::readNightLight()
{
    QDBusMessage call = QDBusMessage::createMethodCall(mutter::colorService, mutter::colorPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call.setArguments({mutter::colorInterface});
    callAsync(m_bus, m_watch.get(), call, [this](const QDBusMessage& reply) {
        std::optional<int> kelvin;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("a{sv}")) {
            const auto properties = qdbus_cast<QVariantMap>(reply.arguments().at(0));
            const bool active = properties.value(QStringLiteral("NightLightActive")).toBool();
            bool ok = false;
            const uint temperature = properties.value(QStringLiteral("Temperature")).toUInt(&ok);
            // GNOME's own range; anything else is not a temperature Mutter would apply.
            if (active && ok && temperature >= 1000 && temperature <= 10000)
                kelvin = int(temperature);
        }
        if (kelvin == m_nightLightKelvin)
            return;
        m_nightLightKelvin = kelvin;
        for (const auto& o : m_outputs) {
            if (m_lastTables.count(o.id))
                install(o);
        }
        m_nightLightObservers.notify();
    });
}

void MutterDisplayServer::handleColorPropertiesChanged()
{
    readNightLight();
    // Mutter rewrites its tables for the new temperature too, possibly after ours went on.
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (auto a = alive.lock(); a && *a)
            checkTables();
    });
}

// ---------------------------------------------------------------------------------------------
// Queries

const MutterDisplayServer::Output* MutterDisplayServer::find(DisplayId id) const
{
    for (const auto& o : m_outputs) {
        if (o.id == id)
            return &o;
    }
    return nullptr;
}

std::vector<DisplayId> MutterDisplayServer::activeDisplays() const
{
    std::vector<DisplayId> ids;
    for (const auto& o : m_outputs)
        ids.push_back(o.id);
    return ids;
}

Rect MutterDisplayServer::bounds(DisplayId id) const
{
    const auto* o = find(id);
    return o ? o->bounds : Rect{};
}

bool MutterDisplayServer::isMain(DisplayId id) const
{
    const auto* o = find(id);
    return o && o->isMain;
}

bool MutterDisplayServer::isBuiltIn(DisplayId id) const
{
    const auto* o = find(id);
    return o && o->isBuiltIn;
}

std::optional<DisplayMode> MutterDisplayServer::currentMode(DisplayId id) const
{
    const auto* o = find(id);
    if (!o)
        return std::nullopt;
    return DisplayMode{int(o->bounds.width), int(o->bounds.height)};
}

Subscription MutterDisplayServer::onScreenParametersChanged(std::function<void()> observer)
{
    return m_screenObservers.connect(std::move(observer));
}

Subscription MutterDisplayServer::onMutterLost(std::function<void()> observer)
{
    return m_lostObservers.connect(std::move(observer));
}

Subscription MutterDisplayServer::onCalibrationChanged(std::function<void()> observer)
{
    return m_calibrationObservers.connect(std::move(observer));
}

Subscription MutterDisplayServer::onNightLightChanged(std::function<void()> observer)
{
    return m_nightLightObservers.connect(std::move(observer));
}

// ---------------------------------------------------------------------------------------------
// Tables

int MutterDisplayServer::setTransferTables(DisplayId id, std::span<const float> red,
                                           std::span<const float> green, std::span<const float> blue)
{
    if (red.size() != green.size() || red.size() != blue.size() || red.size() < 2)
        return status::invalidArgument;
    if (!m_connected || m_lost)
        return status::failure;
    const Output* output = find(id);
    if (!output)
        return status::noSuchDisplay;
    const auto size = m_gammaSize.find(output->crtc);
    if (size == m_gammaSize.end() || size->second == 0)
        return status::unsupported;
    auto& kept = m_lastTables[id];
    kept.red.assign(red.begin(), red.end());
    kept.green.assign(green.begin(), green.end());
    kept.blue.assign(blue.begin(), blue.end());
    install(*output);
    return status::success;
}

void MutterDisplayServer::install(const Output& output)
{
    const auto tables = m_lastTables.find(output.id);
    const auto size = m_gammaSize.find(output.crtc);
    if (tables == m_lastTables.end() || size == m_gammaSize.end() || size->second == 0)
        return;
    const Tables& t = tables->second;
    const ChannelTables blended = blendWithNightLight(t.red, t.green, t.blue, m_nightLightKelvin);
    writeRamp(output.crtc, makeGammaRamp(blended.red, blended.green, blended.blue, size->second));
}

void MutterDisplayServer::writeRamp(std::uint32_t crtc, GammaRamp ramp)
{
    if (m_lost)
        return;
    const std::uint32_t serial = m_serial;
    const QDBusMessage call = mutterCall("SetCrtcGamma", {serial, crtc, QVariant::fromValue(toList(ramp.red)),
                                                          QVariant::fromValue(toList(ramp.green)),
                                                          QVariant::fromValue(toList(ramp.blue))});
    ++m_writeCount[crtc];
    const bool guardedBefore = m_written.count(crtc) > 0;
    m_written[crtc] = std::move(ramp);
    // Guarded before the first table of ours reaches the CRTC.
    if (!guardedBefore)
        m_calibrationObservers.notify();
    callAsync(m_bus, m_watch.get(), call, [this, serial](const QDBusMessage& reply) {
        // Refused for a serial that moved on: read the configuration again, which installs again.
        // A refusal under a serial already read once more is not retried.
        if (reply.type() == QDBusMessage::ErrorMessage && serial == m_serial && serial != m_refusedSerial) {
            m_refusedSerial = serial;
            readResources();
        }
    });
}

void MutterDisplayServer::restoreCalibration()
{
    m_lastTables.clear();
    for (const auto& [crtc, ramp] : m_written) {
        const auto calibration = m_calibration.find(crtc);
        if (calibration != m_calibration.end())
            sendRamp(crtc, calibration->second);
    }
    const bool guarded = !m_written.empty();
    m_written.clear();
    if (guarded)
        m_calibrationObservers.notify();
}

void MutterDisplayServer::sendRamp(std::uint32_t crtc, const GammaRamp& ramp)
{
    // Not one of ours: nothing to compare later, no answer awaited.
    if (m_lost)
        return;
    m_bus.asyncCall(mutterCall("SetCrtcGamma", {m_serial, crtc, QVariant::fromValue(toList(ramp.red)),
                                                QVariant::fromValue(toList(ramp.green)),
                                                QVariant::fromValue(toList(ramp.blue))}),
                    callTimeoutMs);
}

void MutterDisplayServer::recoverCalibration(std::map<std::uint32_t, GammaRamp> saved)
{
    m_recovered = std::move(saved);
}

std::map<std::uint32_t, GammaRamp> MutterDisplayServer::guardedCalibration() const
{
    std::map<std::uint32_t, GammaRamp> guarded;
    for (const auto& [crtc, ramp] : m_written) {
        if (const auto it = m_calibration.find(crtc); it != m_calibration.end())
            guarded.emplace(crtc, it->second);
    }
    return guarded;
}

} // namespace quilo
