// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11IdleMonitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

namespace quilo {

namespace {

XSyncValue syncValue(std::int64_t value)
{
    XSyncValue v;
    XSyncIntsToValue(&v, static_cast<unsigned int>(value & 0xFFFFFFFF), static_cast<int>(value >> 32));
    return v;
}

std::int64_t int64Of(const XSyncValue& v)
{
    return (static_cast<std::int64_t>(XSyncValueHigh32(v)) << 32) |
           static_cast<std::int64_t>(XSyncValueLow32(v));
}

} // namespace

X11IdleMonitor::X11IdleMonitor(X11Connection& connection, RunLoop& loop)
    : m_connection(connection), m_loop(loop)
{
    if (!m_connection.isUsable())
        return;
    Display* display = m_connection.display();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XSyncQueryExtension(display, &eventBase, &errorBase) || !XSyncInitialize(display, &major, &minor))
        return;
    int count = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
    for (int i = 0; i < count && counters; ++i) {
        if (counters[i].name && std::strcmp(counters[i].name, "IDLETIME") == 0)
            m_idleCounter = counters[i].counter;
    }
    if (counters)
        XSyncFreeSystemCounterList(counters);
    if (!m_idleCounter)
        return;
    m_syncEventBase = eventBase;
    m_eventHandler = m_connection.addEventHandler([this](XEvent& event) { handleEvent(event); });
}

X11IdleMonitor::~X11IdleMonitor()
{
    *m_alive = false;
    if (!m_connection.isUsable())
        return;
    for (const auto& watch : m_watches) {
        if (watch->alarm)
            XSyncDestroyAlarm(m_connection.display(), watch->alarm);
    }
    m_connection.flush();
}

bool X11IdleMonitor::isAvailable() const
{
    return m_idleCounter != 0 && m_connection.isUsable();
}

std::optional<double> X11IdleMonitor::idleSeconds() const
{
    if (!isAvailable())
        return std::nullopt;
    XSyncValue value;
    X11Connection::ErrorTrap trap(m_connection);
    const bool ok = XSyncQueryCounter(m_connection.display(), m_idleCounter, &value);
    if (!ok || trap.failed())
        return std::nullopt;
    return static_cast<double>(int64Of(value)) / 1000.0;
}

Subscription X11IdleMonitor::watchIdle(double seconds, std::function<void(double)> onIdle,
                                       std::function<void()> onActive)
{
    if (!isAvailable() || !std::isfinite(seconds))
        return {};
    auto watch = std::make_shared<Watch>();
    watch->thresholdMs = static_cast<std::int64_t>(std::llround(std::clamp(seconds, 1.0, 1e9) * 1000.0));
    watch->onIdle = std::move(onIdle);
    watch->onActive = std::move(onActive);
    if (!armAlarm(*watch, true))
        return {};
    m_watches.push_back(watch);
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Watch> weak = watch;
    return Subscription([this, alive, weak] {
        auto a = alive.lock();
        auto w = weak.lock();
        if (!a || !*a || !w)
            return;
        if (m_connection.isUsable() && w->alarm) {
            XSyncDestroyAlarm(m_connection.display(), w->alarm);
            m_connection.flush();
        }
        std::erase(m_watches, w);
    });
}

bool X11IdleMonitor::armAlarm(Watch& watch, bool create)
{
    if (!m_connection.isUsable())
        return false;
    // Going idle: "counter at least the threshold", a comparison, so that a watch made while
    // the user already is idle that long fires at once. Coming back: "counter below 1 ms", which
    // any input makes true. The server only wakes for a "below" trigger whose value is under the
    // counter's last value, and that is certain for 1 ms but not for the threshold itself (the
    // counter may have been read exactly at it). With no delta the server makes the alarm
    // inactive once it has fired, until it is changed again here.
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = m_idleCounter;
    attributes.trigger.value_type = XSyncAbsolute;
    attributes.trigger.wait_value = syncValue(watch.idle ? 1 : watch.thresholdMs);
    attributes.trigger.test_type = watch.idle ? XSyncNegativeComparison : XSyncPositiveComparison;
    attributes.delta = syncValue(0);
    attributes.events = True;
    const unsigned long mask =
        XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta | XSyncCAEvents;
    X11Connection::ErrorTrap trap(m_connection);
    if (create)
        watch.alarm = XSyncCreateAlarm(m_connection.display(), mask, &attributes);
    else
        XSyncChangeAlarm(m_connection.display(), watch.alarm, mask, &attributes);
    return !trap.failed() && watch.alarm;
}

void X11IdleMonitor::handleEvent(XEvent& event)
{
    if (m_syncEventBase < 0 || event.type != m_syncEventBase + XSyncAlarmNotify)
        return;
    const auto& notify = reinterpret_cast<const XSyncAlarmNotifyEvent&>(event);
    if (notify.state == XSyncAlarmDestroyed)
        return;
    // Only record and post here: handlers may run inside another backend call's round trip.
    const unsigned long alarm = notify.alarm;
    const std::int64_t counterMs = int64Of(notify.counter_value);
    const std::int64_t waitedFor = int64Of(notify.alarm_value);
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive, alarm, counterMs, waitedFor] {
        if (auto a = alive.lock(); a && *a)
            alarmFired(alarm, counterMs, waitedFor);
    });
}

void X11IdleMonitor::alarmFired(unsigned long alarm, std::int64_t counterMs, std::int64_t waitedFor)
{
    const auto found = std::find_if(m_watches.begin(), m_watches.end(),
                                    [alarm](const auto& w) { return w->alarm == alarm; });
    if (found == m_watches.end())
        return;
    const std::shared_ptr<Watch> watch = *found;
    // Only a report of the crossing the alarm waits for now counts; one of the other kind is a
    // leftover from before the last flip.
    const bool wentIdle = waitedFor == watch->thresholdMs;
    if (wentIdle == watch->idle)
        return;
    watch->idle = wentIdle;
    armAlarm(*watch, false);
    if (!wentIdle) {
        watch->onActive();
        return;
    }
    // Input between the alarm and its re-arming has already taken the counter below 1 ms and
    // up again, past what the return alarm waits for: look once.
    const auto now = idleSeconds();
    const bool alreadyBack = now && *now * 1000.0 < static_cast<double>(watch->thresholdMs);
    std::weak_ptr<Watch> weak = watch;
    watch->onIdle(static_cast<double>(counterMs) / 1000.0);
    auto w = weak.lock();
    if (alreadyBack && w && w->idle && std::find(m_watches.begin(), m_watches.end(), w) != m_watches.end()) {
        w->idle = false;
        armAlarm(*w, false);
        w->onActive();
    }
}

} // namespace quilo
