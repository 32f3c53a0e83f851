// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimApplicationShell.h"

namespace quilo {

// Hands out status items, popovers and windows that draw nothing and note what is done to them in
// records. The shell and the handed-out object share each record, so it can still be read after
// the object is gone. Window records and the two callback lists grow together, so one index names
// a window and its callbacks. User actions on onboarding windows run their callbacks from the run
// loop, after checking again that shell and window still exist.
class SimStatusItem : public StatusItem {
public:
    SimStatusItem(SimApplicationShell& shell, std::shared_ptr<StatusItemRecord> record)
        : m_shell(shell), m_record(std::move(record))
    {
    }
    ~SimStatusItem() override { m_record->destroyed = true; }

    // An empty or missing symbol takes the former image away and returns false; the call is
    // recorded either way.
    bool setImage(const std::string& symbolName, const std::string& accessibilityDescription) override
    {
        m_record->imageCalls.emplace_back(symbolName, accessibilityDescription);
        if (symbolName.empty() || m_shell.m_missingSymbols.contains(symbolName)) {
            m_record->symbol.reset();
            m_record->accessibilityDescription.reset();
            return false;
        }
        m_record->symbol = symbolName;
        m_record->accessibilityDescription = accessibilityDescription;
        return true;
    }
    Subscription onClicked(std::function<void()> observer) override
    {
        return m_shell.m_clicks.subscribe(std::move(observer));
    }

private:
    // The shell must outlive calls to setImage and onClicked; the destructor needs only the
    // record.
    SimApplicationShell& m_shell;
    std::shared_ptr<StatusItemRecord> m_record;
};

namespace {

class SimPopover : public Popover {
public:
    explicit SimPopover(std::shared_ptr<PopoverRecord> record) : m_record(std::move(record)) {}
    // Destruction hides the popover without raising closeCount, which counts close() calls alone.
    ~SimPopover() override
    {
        m_record->isShown = false;
        m_record->destroyed = true;
    }

    bool isShown() const override { return m_record->isShown; }
    void show() override
    {
        m_record->isShown = true;
        ++m_record->showCount;
    }
    void close() override
    {
        m_record->isShown = false;
        ++m_record->closeCount;
    }

private:
    std::shared_ptr<PopoverRecord> m_record;
};

class SimWindow : public Window {
public:
    explicit SimWindow(std::shared_ptr<AppWindowRecord> record) : m_record(std::move(record)) {}
    ~SimWindow() override
    {
        m_record->isShown = false;
        m_record->destroyed = true;
    }

    void show() override
    {
        m_record->isShown = true;
        ++m_record->showCount;
    }
    void close() override
    {
        m_record->isShown = false;
        ++m_record->closeCount;
    }

private:
    std::shared_ptr<AppWindowRecord> m_record;
};

} // namespace

SimApplicationShell::SimApplicationShell(RunLoop& loop) : m_loop(loop), m_clicks(loop), m_trayAppearances(loop) {}

// Leaves closeCount unchanged, so a dismissal by the user can be told from a close() by the
// program.
void SimApplicationShell::dismissPopover()
{
    for (auto& popover : m_popovers)
        popover->isShown = false;
}

void SimApplicationShell::finishOnboarding(std::size_t index)
{
    if (index >= m_onComplete.size())
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive, index] {
        // The token is tested first because `this` may dangle once the shell is gone.
        if (!alive.lock() || m_windows[index]->destroyed)
            return;
        // Copy: the completion typically destroys the window and so may replace this slot.
        auto complete = m_onComplete[index];
        if (complete)
            complete();
    });
}

void SimApplicationShell::closeOnboardingWindow(std::size_t index)
{
    if (index >= m_windows.size() || m_windows[index]->destroyed || !m_windows[index]->isShown)
        return;
    // Hidden at once, while the callback waits for the loop; a second call before then returns
    // early, so the callback is not posted twice.
    m_windows[index]->isShown = false;
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive, index] {
        if (!alive.lock() || m_windows[index]->destroyed)
            return;
        // Copied because the callback may open another window, and the growing list would move the
        // stored function while it runs.
        auto closed = m_onClosed[index];
        if (closed)
            closed();
    });
}

std::unique_ptr<StatusItem> SimApplicationShell::createStatusItem()
{
    // Counted before the tray check, so attempts without a tray show up as well.
    ++m_statusItemRequests;
    if (!m_trayAvailable)
        return nullptr;
    auto record = std::make_shared<StatusItemRecord>();
    m_statusItems.push_back(record);
    return std::make_unique<SimStatusItem>(*this, std::move(record));
}

std::unique_ptr<Popover> SimApplicationShell::createPopover(double width, double height)
{
    auto record = std::make_shared<PopoverRecord>();
    record->width = width;
    record->height = height;
    m_popovers.push_back(record);
    return std::make_unique<SimPopover>(std::move(record));
}

// Entries are appended to all three lists and not erased when a window is destroyed, which keeps
// earlier indexes valid for posted callbacks.
std::unique_ptr<Window> SimApplicationShell::createOnboardingWindow(const WindowOptions& options,
                                                                    std::function<void()> onComplete,
                                                                    std::function<void()> onClosed)
{
    auto record = std::make_shared<AppWindowRecord>();
    record->options = options;
    m_windows.push_back(record);
    m_onComplete.push_back(std::move(onComplete));
    m_onClosed.push_back(std::move(onClosed));
    return std::make_unique<SimWindow>(std::move(record));
}

} // namespace quilo
