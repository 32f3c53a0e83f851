// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace quilo {

// Calls a function when the machine has woken up: logind's Manager.PrepareForSleep(false) on
// the system bus. Graphics drivers may load default ramps on resume, so the display server
// installs its tables again from there.
class LogindSleepWatcher : public QObject {
    Q_OBJECT
public:
    // None when there is no Qt application or no system bus (nothing to watch; not an error).
    static std::unique_ptr<LogindSleepWatcher> create(std::function<void()> onResume);

private slots:
    void prepareForSleep(bool starting);

private:
    explicit LogindSleepWatcher(std::function<void()> onResume) : m_onResume(std::move(onResume)) {}

    std::function<void()> m_onResume;
};

} // namespace quilo
