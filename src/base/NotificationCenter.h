// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quilo {

struct Notification {
    std::string name;
    std::any userInfo;
};

// Named in-process notifications, delivered synchronously to the observers of that name in the
// order they registered. The returned token removes the observer when dropped.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    [[nodiscard]] Subscription addObserver(const std::string& name, Observer observer);
    void post(const std::string& name, std::any userInfo = {});

    // The process-wide default centre.
    static NotificationCenter& defaultCenter();

private:
    std::map<std::string, std::unique_ptr<Signal<const Notification&>>> m_signals;
};

} // namespace quilo
