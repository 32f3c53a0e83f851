// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/NotificationCenter.h"

namespace quilo {

Subscription NotificationCenter::addObserver(const std::string& name, Observer observer)
{
    auto& signal = m_signals[name];
    if (!signal)
        signal = std::make_unique<Signal<const Notification&>>();
    return signal->connect(std::move(observer));
}

void NotificationCenter::post(const std::string& name, std::any userInfo)
{
    auto it = m_signals.find(name);
    if (it == m_signals.end())
        return;
    const Notification notification{name, std::move(userInfo)};
    it->second->notify(notification);
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static auto* center = new NotificationCenter;
    return *center;
}

} // namespace quilo
