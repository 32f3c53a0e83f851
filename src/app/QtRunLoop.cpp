// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtRunLoop.h"

#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>

namespace quilo {
namespace {

class QtTimerControl : public Timer::Control {
public:
    QtTimerControl(double interval, bool repeats, std::function<void()> fn, TimerPrecision precision)
        : m_timer(new QTimer), m_repeats(repeats), m_fn(std::move(fn))
    {
        // A repeating timer of no interval would spin; the platform floor is one millisecond.
        const double ms = std::max(repeats ? 1.0 : 0.0, std::round(interval * 1000.0));
        m_timer->setInterval(static_cast<int>(std::min(ms, 2147483647.0)));
        m_timer->setSingleShot(!repeats);
        m_timer->setTimerType(precision == TimerPrecision::precise ? Qt::PreciseTimer : Qt::CoarseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { fire(); });
        m_timer->start();
    }
    ~QtTimerControl() override { invalidate(); }

    void invalidate() override
    {
        if (!m_timer)
            return;
        m_timer->stop();
        // The timer may be the sender of the signal being delivered right now.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    bool isValid() const override { return m_timer != nullptr; }

private:
    void fire()
    {
        auto fn = m_fn; // the callback may invalidate (and so release) this timer
        if (!m_repeats)
            invalidate();
        fn();
    }

    QTimer* m_timer;
    bool m_repeats;
    std::function<void()> m_fn;
};

} // namespace

QtRunLoop::QtRunLoop() = default;
QtRunLoop::~QtRunLoop() = default;

TimePoint QtRunLoop::now() const
{
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

double QtRunLoop::uptime() const
{
    // The clock QTimer measures against.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Timer QtRunLoop::schedule(double interval, bool repeats, std::function<void()> fn, TimerPrecision precision)
{
    return Timer(std::make_shared<QtTimerControl>(interval, repeats, std::move(fn), precision));
}

void QtRunLoop::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(&m_context, std::move(fn), Qt::QueuedConnection);
}

} // namespace quilo
