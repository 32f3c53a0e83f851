// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PlasmaScreenBrightness.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quilo {
namespace {

// Keeps a cached list of Plasma's displays in step with the session bus and converts between
// Plasma's integer brightness steps and the program's float levels. relist() rebuilds the list
// with blocking property reads; signals then adjust single entries by name, and readBrightness()
// answers from the cache without a bus call. setBrightness() stores the new step first and sends
// it without waiting, while brightnessChanged() drops the echo. Cached entries hold a maximum
// above zero and a brightness from 0 to that maximum, which the scale arithmetic relies on.
// PlasmaDisplayServer presents the same list, with the same ids, as a display server.
constexpr float floorLevel = 0.1f;
constexpr int longestName = 256;

QString service()
{
    return QString::fromLatin1(PlasmaScreenBrightness::serviceName);
}

// Plasma's display names are the last element of an object path.
bool isPathElement(const QString& name)
{
    // The name becomes part of an object path, so an empty one, or one holding a slash, dash or
    // dot, is refused before displayPath() joins it to the root.
    if (name.isEmpty() || name.size() > longestName)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
}

QString displayPath(const QString& dbusName)
{
    return QString::fromLatin1(PlasmaScreenBrightness::rootPath) + u'/' + dbusName;
}

// The properties of the root object or of a display, waited for in a nested loop.
QVariantMap allProperties(QDBusConnection& connection, const QString& path, const char* interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service(), path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QString::fromLatin1(interface);
    const QDBusMessage reply =
        connection.call(call, QDBus::BlockWithGui, PlasmaScreenBrightness::callTimeoutMs);
    // An error or a timeout comes back as a message of another type and gives an empty map, so
    // callers see each property as missing.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().front());
}

} // namespace

PlasmaScreenBrightness::PlasmaScreenBrightness(QDBusConnection connection)
    : m_connection(std::move(connection))
{
    // Without a bus the list stays empty, and a read answers noSuchDisplay.
    if (!m_connection.isConnected())
        return;
    const QString root = QString::fromLatin1(rootPath);
    const QString interface = QString::fromLatin1(rootInterface);
    m_connection.connect(service(), root, interface, QStringLiteral("BrightnessChanged"), this,
                         SLOT(brightnessChanged(QString, int, QString, QString)));
    m_connection.connect(service(), root, interface, QStringLiteral("BrightnessRangeChanged"), this,
                         SLOT(brightnessRangeChanged(QString, int, int)));
    // relist() takes no arguments, so what the signal carries is dropped and the whole list is
    // read anew.
    m_connection.connect(service(), root, interface, QStringLiteral("DisplayAdded"), this, SLOT(relist()));
    m_connection.connect(service(), root, interface, QStringLiteral("DisplayRemoved"), this, SLOT(relist()));
    m_watcher =
        new QDBusServiceWatcher(service(), m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &PlasmaScreenBrightness::relist);

    relist();
}

PlasmaScreenBrightness::~PlasmaScreenBrightness() = default;

void PlasmaScreenBrightness::relist()
{
    // If the call fails this is an invalid variant, whose string list is empty: the loop is
    // skipped and the displays held before are dropped.
    const QVariant listed = allProperties(m_connection, QString::fromLatin1(rootPath), rootInterface)
                                .value(QStringLiteral("DisplaysDBusNames"));
    // Gathered apart from m_displays, because other slots can run in the nested loop while a read
    // waits and must still find the old entries whole.
    std::vector<Display> displays;
    // Garbage in the list (a name that is no path element, a repeated one) is passed over.
    for (const QString& name : listed.toStringList()) {
        if (!isPathElement(name) || std::any_of(displays.begin(), displays.end(),
                                                [&](const Display& d) { return d.dbusName == name; }))
            continue;
        const QVariantMap properties = allProperties(m_connection, displayPath(name), displayInterface);
        const QVariant max = properties.value(QStringLiteral("MaxBrightness"));
        const QVariant level = properties.value(QStringLiteral("Brightness"));
        // A missing property is an invalid variant and fails the type test too. A maximum of zero
        // would make readBrightness() divide by zero, and a negative one would turn the clamp
        // bounds around.
        if (max.typeId() != QMetaType::Int || level.typeId() != QMetaType::Int || max.toInt() <= 0)
            continue;
        Display display;
        // Asked for only after the checks, so a display that is passed over uses up no id.
        display.id = idFor(name);
        display.dbusName = name;
        display.label = properties.value(QStringLiteral("Label")).toString().left(longestName);
        display.isInternal = properties.value(QStringLiteral("IsInternal")).toBool();
        display.maxBrightness = max.toInt();
        display.brightness = std::clamp(level.toInt(), 0, display.maxBrightness);
        displays.push_back(std::move(display));
    }
    // Ids, their order and the internal flag count as a change; a new label, maximum or brightness
    // is stored without a notice.
    const bool changed = displays.size() != m_displays.size() ||
                         !std::equal(displays.begin(), displays.end(), m_displays.begin(),
                                     [](const Display& a, const Display& b) {
                                         return a.id == b.id && a.isInternal == b.isInternal;
                                     });
    m_displays = std::move(displays);
    if (changed)
        m_displaysChanged.notify();
}

int PlasmaScreenBrightness::readBrightness(DisplayId id, float& level)
{
    const Display* display = find(id);
    if (!display)
        return status::noSuchDisplay;
    // Brightness 50 of 100 gives 0.1 + 0.9 × 50 / 100 = 0.55, and 0 gives 0.1. The casts keep the
    // division from being done in integers.
    level = floorLevel + (1.0f - floorLevel) * static_cast<float>(display->brightness) /
                             static_cast<float>(display->maxBrightness);
    return status::success;
}

int PlasmaScreenBrightness::setBrightness(DisplayId id, float level)
{
    // NaN would pass through std::clamp unchanged, and std::lround has no defined result for it.
    // Infinities need no such check, as they clamp to an end of the scale.
    if (std::isnan(level))
        return status::invalidArgument;
    Display* display = find(id);
    if (!display)
        return status::noSuchDisplay;
    // The inverse of readBrightness(): 0.55 gives a share of 0.5, so step 50 of 100. Levels under
    // 0.1 land on step 0 and those above 1 on the maximum.
    const float share = std::clamp((level - floorLevel) / (1.0f - floorLevel), 0.0f, 1.0f);
    const int value = static_cast<int>(std::lround(share * static_cast<float>(display->maxBrightness)));
    // With a maximum of 10, levels 0.55 and 0.57 both round to step 5, so moving between them
    // sends nothing.
    if (value == display->brightness)
        return status::success;
    // Stored before sending, so that a read straight afterwards gives the new level;
    // brightnessChanged() skips the echo and would not store it later.
    display->brightness = value;
    QDBusMessage call = QDBusMessage::createMethodCall(service(), displayPath(display->dbusName),
                                                       QString::fromLatin1(displayInterface),
                                                       QStringLiteral("SetBrightnessWithContext"));
    // Qt derives the D-Bus signature from these C++ types, here int, unsigned and string, so
    // changing a type changes the call.
    call << value << static_cast<uint>(suppressIndicator) << QString::fromLatin1(changeContext);
    // Not waited for: the change signal confirms it, and a refusal leaves the display as it was.
    return m_connection.send(call) ? status::success : status::failure;
}

std::optional<DisplayId> PlasmaScreenBrightness::mainDisplay() const
{
    if (m_displays.empty())
        return std::nullopt;
    const auto internal =
        std::find_if(m_displays.begin(), m_displays.end(), [](const Display& d) { return d.isInternal; });
    return internal != m_displays.end() ? internal->id : m_displays.front().id;
}

void PlasmaScreenBrightness::brightnessChanged(const QString& dbusName, int brightness,
                                               const QString& sourceClientName,
                                               const QString& sourceClientContext)
{
    Display* display = find(dbusName);
    if (!display)
        return;
    // Quilo's own change coming back: the level already holds it, or a newer one of Quilo's
    // that is still on its way (a dragged slider), which this echo must not replace.
    if (sourceClientName == m_connection.baseService() && sourceClientContext == QLatin1String(changeContext))
        return;
    display->brightness = std::clamp(brightness, 0, display->maxBrightness);
    // Other displays are updated silently. The comparison is with an optional, which is unequal to
    // any id when empty.
    if (mainDisplay() != display->id)
        return;
    float level = 0;
    (void)readBrightness(display->id, level);
    m_changedElsewhere.notify(level);
}

void PlasmaScreenBrightness::brightnessRangeChanged(const QString& dbusName, int maxBrightness,
                                                    int brightness)
{
    Display* display = find(dbusName);
    if (!display || maxBrightness <= 0)
        return;
    // Both values are replaced together, since the level is their ratio: going from 50 of 100 to 5
    // of 10 leaves it at 0.55. Observers are not told.
    display->maxBrightness = maxBrightness;
    display->brightness = std::clamp(brightness, 0, maxBrightness);
}

PlasmaScreenBrightness::Display* PlasmaScreenBrightness::find(DisplayId id)
{
    // The pointer returned leads into m_displays and is good only until relist() replaces the
    // list.
    const auto it =
        std::find_if(m_displays.begin(), m_displays.end(), [id](const Display& d) { return d.id == id; });
    return it != m_displays.end() ? &*it : nullptr;
}

PlasmaScreenBrightness::Display* PlasmaScreenBrightness::find(const QString& dbusName)
{
    const auto it = std::find_if(m_displays.begin(), m_displays.end(),
                                 [&](const Display& d) { return d.dbusName == dbusName; });
    return it != m_displays.end() ? &*it : nullptr;
}

DisplayId PlasmaScreenBrightness::idFor(const QString& dbusName)
{
    // A known name keeps its entry and m_nextId stays put. If the first two names get 1 and 2, the
    // first still gets 1 after being removed and added again.
    const auto [it, added] = m_ids.try_emplace(dbusName, m_nextId);
    if (added)
        ++m_nextId;
    return it->second;
}

std::vector<DisplayId> PlasmaDisplayServer::activeDisplays() const
{
    std::vector<DisplayId> ids;
    for (const auto& display : m_brightness.displays())
        ids.push_back(display.id);
    return ids;
}

bool PlasmaDisplayServer::isBuiltIn(DisplayId id) const
{
    // Being listed is enough; the isInternal flag plays no part here, only in mainDisplay().
    const auto& displays = m_brightness.displays();
    return std::any_of(displays.begin(), displays.end(), [id](const auto& d) { return d.id == id; });
}

int PlasmaDisplayServer::setTransferTables(DisplayId id, std::span<const float> red,
                                           std::span<const float> green, std::span<const float> blue)
{
    // The tables are checked before the display, so sizes 256, 256 and 255 give invalidArgument
    // even for an unknown id.
    if (red.size() != green.size() || red.size() != blue.size() || red.size() < 2)
        return status::invalidArgument;
    return isBuiltIn(id) ? status::unsupported : status::noSuchDisplay;
}

} // namespace quilo
