// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"

#include <functional>
#include <utility>

namespace quilo {

// An observable value. Every assignment stores the value and then notifies every subscriber
// synchronously, also when the value did not change. Subscribers that read the property see
// the new value. An optional `afterNotify` hook runs after the subscribers (the settings store
// uses it to write the value to storage once everyone has seen it).
template <typename T> class Published {
public:
    using Observer = std::function<void(const T&)>;

    Published() = default;
    explicit Published(T initial, std::function<void(const T&)> afterNotify = {})
        : m_value(std::move(initial)), m_afterNotify(std::move(afterNotify))
    {
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const
    {
        if (m_refresh && !m_refreshing) {
            m_refreshing = true;
            m_refresh();
            m_refreshing = false;
        }
        return m_value;
    }
    const T& operator()() const { return get(); }
    operator const T&() const { return get(); } // NOLINT(google-explicit-constructor)

    void set(T value)
    {
        m_value = std::move(value);
        // Deliver a copy: a subscriber may assign again while we are delivering.
        const T delivered = m_value;
        m_signal.notify(delivered);
        if (m_afterNotify)
            m_afterNotify(m_value);
    }
    Published& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

    // Delivers the current value at once, then every assignment.
    [[nodiscard]] Subscription sink(Observer observer)
    {
        const T current = get();
        observer(current);
        return m_signal.connect(std::move(observer));
    }
    // Delivers every assignment from now on, skipping the current value.
    [[nodiscard]] Subscription changes(Observer observer) { return m_signal.connect(std::move(observer)); }

    void setAfterNotify(std::function<void(const T&)> hook) { m_afterNotify = std::move(hook); }

    // For a value that changes by itself as time passes (a countdown): its owner may let it fall
    // behind while nobody subscribes. `watched` is told when the first subscriber is about to
    // come (true) and when the last has gone (false); `refresh` runs before every read, so a
    // reader always sees the value as of now. Assignments from inside `refresh` read no further.
    void setDemand(std::function<void(bool watched)> watched, std::function<void()> refresh)
    {
        m_signal.setUsageHook(std::move(watched));
        m_refresh = std::move(refresh);
    }
    bool isWatched() const { return !m_signal.empty(); }

private:
    T m_value{};
    Signal<const T&> m_signal;
    std::function<void(const T&)> m_afterNotify;
    std::function<void()> m_refresh;
    mutable bool m_refreshing = false;
};

} // namespace quilo
