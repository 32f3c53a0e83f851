// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimObservers.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quilo {

struct StatusItemRecord {
    // Every setImage call: symbol and accessibility description.
    std::vector<std::pair<std::string, std::string>> imageCalls{};
    std::optional<std::string> symbol{}; // the image shown now; none without an image
    std::optional<std::string> accessibilityDescription{};
    bool destroyed = false;
};

struct PopoverRecord {
    double width = 0;
    double height = 0;
    bool isShown = false;
    int showCount = 0; // each show builds fresh content
    int closeCount = 0;
    bool destroyed = false;
};

struct AppWindowRecord {
    WindowOptions options{};
    bool isShown = false;
    int showCount = 0;
    int closeCount = 0;
    bool destroyed = false;
};

// The application's tray item, popover and windows, recorded; clicks and the onboarding's
// completion are scripted and posted.
class SimApplicationShell : public ApplicationShell {
public:
    explicit SimApplicationShell(RunLoop& loop);

    // Scripting.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    // A tray appears: later items can be made, and the observers hear of it (posted).
    void trayAppears()
    {
        m_trayAvailable = true;
        m_trayAppearances.post();
    }
    // Symbols the simulated icon theme lacks (every name exists unless removed here).
    void removeSymbol(const std::string& name) { m_missingSymbols.insert(name); }
    // The user clicks the status item (posted).
    void clickStatusItem() { m_clicks.post(); }
    // The user clicks elsewhere: a shown popover closes by itself.
    void dismissPopover();
    // The user finishes the onboarding in window `index` (posted).
    void finishOnboarding(std::size_t index);
    // The user closes window `index` with its close button (its close action is posted).
    void closeOnboardingWindow(std::size_t index);

    // Records.
    int statusItemRequests() const { return m_statusItemRequests; }
    const std::vector<std::shared_ptr<StatusItemRecord>>& statusItems() const { return m_statusItems; }
    const std::vector<std::shared_ptr<PopoverRecord>>& popovers() const { return m_popovers; }
    const std::vector<std::shared_ptr<AppWindowRecord>>& onboardingWindows() const { return m_windows; }
    int preferencesRequests() const { return m_preferencesRequests; }
    int terminationRequests() const { return m_terminationRequests; }

    // ApplicationShell
    std::unique_ptr<StatusItem> createStatusItem() override;
    Subscription onTrayAvailable(std::function<void()> observer) override
    {
        return m_trayAppearances.subscribe(std::move(observer));
    }
    std::unique_ptr<Popover> createPopover(double width, double height) override;
    std::unique_ptr<Window> createOnboardingWindow(const WindowOptions& options, std::function<void()> onComplete,
                                                   std::function<void()> onClosed) override;
    void showPreferences() override { ++m_preferencesRequests; }
    void requestTermination() override { ++m_terminationRequests; }

private:
    friend class SimStatusItem;

    RunLoop& m_loop;
    bool m_trayAvailable = true;
    std::set<std::string> m_missingSymbols;
    SimObservers<> m_clicks;
    SimObservers<> m_trayAppearances;
    int m_statusItemRequests = 0;
    std::vector<std::shared_ptr<StatusItemRecord>> m_statusItems;
    std::vector<std::shared_ptr<PopoverRecord>> m_popovers;
    std::vector<std::shared_ptr<AppWindowRecord>> m_windows;
    std::vector<std::function<void()>> m_onComplete;
    std::vector<std::function<void()>> m_onClosed;
    int m_preferencesRequests = 0;
    int m_terminationRequests = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quilo
