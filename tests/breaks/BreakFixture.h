// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DefaultsDomain.h"
#include "base/NotificationCenter.h"
#include "base/VirtualRunLoop.h"
#include "breaks/AwayDetector.h"
#include "breaks/CallDetector.h"
#include "breaks/BreakTimer.h"
#include "breaks/MeetingDetectorService.h"
#include "core/SettingsManager.h"
#include "platform/sim/SimPlatform.h"

#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quilo::test {

// 2026-03-02 09:40:00 UTC: a 20-minute countdown started now ends at 10:00:00.
inline const TimePoint kStart = timePointFromEpoch(1772444400.0);

inline std::string clockText(TimePoint t)
{
    const auto seconds = static_cast<std::time_t>(secondsSinceEpoch(t));
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    return text;
}

inline std::string number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

inline std::string describe(const BreakState& state)
{
    if (const auto* c = state.as<BreakState::Counting>())
        return "counting(" + number(c->timeRemaining) + ")";
    if (const auto* a = state.as<BreakState::Active>())
        return "active(" + number(a->timeRemaining) + ")";
    if (const auto* p = state.as<BreakState::Paused>())
        switch (p->reason) {
        case PauseReason::meeting:
            return "paused(meeting)";
        case PauseReason::userPaused:
            return "paused(userPaused)";
        case PauseReason::away:
            return "paused(away)";
        case PauseReason::call:
            return "paused(call)";
        }
    if (const auto* s = state.as<BreakState::Snoozed>())
        return "snoozed(" + clockText(s->until) + ")";
    return "idle";
}

inline std::string describe(const BreakStatistics& s)
{
    return std::to_string(s.totalBreaks) + "/" + std::to_string(s.completedBreaks) + "/" +
           std::to_string(s.skippedBreaks) + "/" + std::to_string(s.snoozedBreaks) + " " +
           number(s.totalBreakTime) + "s";
}

// Memory storage that reports every write, so a timeline can show when statistics are saved.
class ObservedStorage : public MemoryDefaultsStorage {
public:
    using MemoryDefaultsStorage::MemoryDefaultsStorage;
    void write(const std::string& key, const DefaultsValue& value) override
    {
        MemoryDefaultsStorage::write(key, value);
        if (onWrite)
            onWrite(key, value);
    }
    std::function<void(const std::string&, const DefaultsValue&)> onWrite;
};

// The break timer over a settings store, a meeting detector and a simulated platform, all on a
// virtual clock. `restart()` rebuilds the services over the same storage, as a new launch would.
// The log holds "HH:MM:SS what" lines: every state the timer publishes, its two notifications,
// every change of its statistics and every save of them.
class BreakFixture {
public:
    explicit BreakFixture(DefaultsDictionary stored = {})
        : storage(std::make_shared<ObservedStorage>(std::move(stored)))
    {
        storage->onWrite = [this](const std::string& key, const DefaultsValue& value) {
            if (key != BreakTimer::statisticsKey)
                return;
            const auto* data = std::get_if<Data>(&value);
            const auto decoded = data ? BreakStatistics::fromJson(data->bytes) : std::nullopt;
            log("saved " + (decoded ? describe(*decoded) : std::string("undecodable")));
        };
        restart();
    }

    BreakTimer& restart()
    {
        m_subscriptions.clear();
        timer.reset();
        away.reset();
        calls.reset();
        meetings.reset();
        settings.reset();
        domain = std::make_unique<DefaultsDomain>(storage);
        settings = std::make_unique<SettingsManager>(*domain);
        meetings = std::make_unique<MeetingDetectorService>(sim.workspace, loop, center);
        away = std::make_unique<AwayDetector>(*settings, sim.idleMonitor, sim.sessionMonitor, loop);
        calls = std::make_unique<CallDetector>(sim.soundRecording);
        timer = std::make_unique<BreakTimer>(*settings, *meetings, *away, *calls, loop, center);
        m_subscriptions.push_back(timer->state.changes([this](const BreakState& s) { log(describe(s)); }));
        m_subscriptions.push_back(timer->statistics.changes(
            [this](const BreakStatistics& s) { log("statistics " + describe(s)); }));
        for (const char* name : {BreakTimer::didStartNotification, BreakTimer::didEndNotification})
            m_subscriptions.push_back(
                center.addObserver(name, [this](const Notification& n) { log(n.name); }));
        return *timer;
    }

    void log(const std::string& what) { events.push_back(clockText(loop.now()) + " " + what); }
    // The log without its times, for cases where only the order matters.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& e : events)
            result.push_back(e.substr(9));
        return result;
    }
    static std::string at(double secondsAfterStart, const std::string& what)
    {
        return clockText(kStart + Seconds(secondsAfterStart)) + " " + what;
    }
    std::string state() const { return describe(timer->state.get()); }
    // Drops the log's subscriptions, leaving a timer that nobody watches second by second, as
    // in the application (until the next restart).
    void stopLogging() { m_subscriptions.clear(); }

    // Starts the timer and runs the countdown to the first break.
    void runToBreak()
    {
        timer->start();
        loop.advance(timer->breakIntervalSeconds());
    }

    VirtualRunLoop loop{kStart};
    SimPlatform sim{loop};
    NotificationCenter center;
    std::shared_ptr<ObservedStorage> storage;
    std::unique_ptr<DefaultsDomain> domain;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<MeetingDetectorService> meetings;
    std::unique_ptr<AwayDetector> away;
    std::unique_ptr<CallDetector> calls;
    std::unique_ptr<BreakTimer> timer;
    std::vector<std::string> events;

private:
    std::vector<Subscription> m_subscriptions;
};

} // namespace quilo::test
