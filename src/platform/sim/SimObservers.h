// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/RunLoop.h"
#include "base/Signal.h"

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace quilo {

// The observers of one simulated system event. A report goes to the observers present when the
// event happened, one run-loop turn later, as a real system's events do; observers cancelled
// before the delivery, or a simulation destroyed meanwhile, get nothing.
template <typename... Args> class SimObservers {
public:
    using Observer = std::function<void(Args...)>;
    using Values = std::tuple<std::decay_t<Args>...>;

    explicit SimObservers(RunLoop& loop) : m_loop(loop) {}
    SimObservers(const SimObservers&) = delete;
    SimObservers& operator=(const SimObservers&) = delete;

    [[nodiscard]] Subscription subscribe(Observer observer) { return connect(std::move(observer)).first; }

    // Subscribes, then reports once to this observer alone, one turn later, with the values
    // `current` gives at delivery time.
    [[nodiscard]] Subscription subscribeAndReport(Observer observer, std::function<Values()> current)
    {
        auto [subscription, entry] = connect(std::move(observer));
        std::weak_ptr<Core> core = m_core;
        std::weak_ptr<Entry> weak = entry;
        m_loop.post([core, weak, current = std::move(current)] {
            auto e = weak.lock();
            if (!core.lock() || !e || !e->alive)
                return;
            std::apply(e->observer, current());
        });
        return std::move(subscription);
    }

    void post(Args... args)
    {
        std::weak_ptr<Core> core = m_core;
        m_loop.post([core, snapshot = m_core->entries, values = Values(args...)] {
            if (!core.lock())
                return;
            for (const auto& entry : snapshot) {
                if (entry->alive)
                    std::apply(entry->observer, values);
            }
        });
    }

    std::size_t size() const { return m_core->entries.size(); }
    bool empty() const { return m_core->entries.empty(); }

private:
    struct Entry {
        Observer observer;
        bool alive = true;
    };
    struct Core {
        std::vector<std::shared_ptr<Entry>> entries;
    };

    std::pair<Subscription, std::shared_ptr<Entry>> connect(Observer observer)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(observer), true});
        m_core->entries.push_back(entry);
        std::weak_ptr<Core> core = m_core;
        std::weak_ptr<Entry> weak = entry;
        Subscription subscription([core, weak] {
            auto e = weak.lock();
            if (!e)
                return;
            e->alive = false;
            if (auto c = core.lock())
                std::erase(c->entries, e);
        });
        return {std::move(subscription), entry};
    }

    RunLoop& m_loop;
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

} // namespace quilo
