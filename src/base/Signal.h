// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quilo {

// A subscription token. Dropping it (or calling cancel) stops delivery; it is movable, not
// copyable. Cancelling is safe at any time, also from inside a delivery and after the source is
// gone.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// A list of subscribers called synchronously, in the order they subscribed. A subscriber may
// cancel itself or others, or subscribe new ones, while a delivery runs: the delivery walks a
// snapshot, skips slots cancelled meanwhile and does not call slots added during it.
//
// An owner that need not do its work while nobody listens learns from the usage hook when the
// first subscriber is about to come (true, before it is added) and when the last has gone
// (false).
template <typename... Args> class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription connect(Slot slot)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
        if (m_core->entries.empty() && m_core->usage) {
            auto usage = m_core->usage;
            usage(true);
        }
        m_core->entries.push_back(entry);
        std::weak_ptr<Core> core = m_core;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([core, weakEntry] {
            auto e = weakEntry.lock();
            if (!e)
                return;
            e->alive = false;
            auto c = core.lock();
            if (!c)
                return;
            std::erase(c->entries, e);
            if (c->entries.empty() && c->usage) {
                auto usage = c->usage;
                usage(false);
            }
        });
    }

    void notify(Args... args) const
    {
        // Keep the core alive for the whole delivery even if the signal's owner dies in a slot.
        auto core = m_core;
        const auto snapshot = core->entries;
        for (const auto& entry : snapshot) {
            if (entry->alive)
                entry->slot(args...);
        }
    }

    bool empty() const { return m_core->entries.empty(); }
    void setUsageHook(std::function<void(bool used)> hook) { m_core->usage = std::move(hook); }
    std::size_t size() const { return m_core->entries.size(); }

private:
    struct Entry {
        Slot slot;
        bool alive;
    };
    struct Core {
        std::vector<std::shared_ptr<Entry>> entries;
        std::function<void(bool)> usage;
    };
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

} // namespace quilo
