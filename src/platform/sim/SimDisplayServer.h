// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimObservers.h"

#include <map>
#include <optional>
#include <vector>

namespace quilo {

// One simulated display.
struct SimDisplay {
    DisplayId id = 0;
    Rect bounds{};
    bool isMain = false;
    bool isBuiltIn = false;
    std::optional<DisplayMode> mode{};
};

struct TransferTables {
    std::vector<float> red{};
    std::vector<float> green{};
    std::vector<float> blue{};
    friend bool operator==(const TransferTables&, const TransferTables&) = default;
};

// One call of setTransferTables, successful or not.
struct TableInstall {
    DisplayId id = 0;
    TransferTables tables{};
    int status = status::success;
};

// A list of virtual displays. Changing the list posts one screen-parameters report; the
// queries answer with the new list at once. Every install attempt is recorded.
class SimDisplayServer : public DisplayServer {
public:
    explicit SimDisplayServer(RunLoop& loop) : m_observers(loop) {}

    // Scripting. Each of these posts a screen-parameters report.
    void setDisplays(std::vector<SimDisplay> displays);
    void addDisplay(const SimDisplay& display);    // appended at the end of the list
    void updateDisplay(const SimDisplay& display); // replaces the display with that id
    // A vanished display forgets its installed tables: it comes back with its calibration.
    void removeDisplay(DisplayId id);
    void postScreenParametersChanged() { m_observers.post(); }

    // A non-zero status makes every install on that display fail with it (0 clears).
    void setInstallStatus(DisplayId id, int status);

    // Records.
    const std::vector<TableInstall>& installs() const { return m_installs; }
    // The tables in force on a display; none while it shows its calibration.
    std::optional<TransferTables> installedTables(DisplayId id) const;
    int restoreCount() const { return m_restoreCount; }
    std::size_t screenChangeObserverCount() const { return m_observers.size(); }
    void clearRecords() { m_installs.clear(); }

    // DisplayServer
    std::vector<DisplayId> activeDisplays() const override;
    Rect bounds(DisplayId id) const override;
    bool isMain(DisplayId id) const override;
    bool isBuiltIn(DisplayId id) const override;
    std::optional<DisplayMode> currentMode(DisplayId id) const override;
    int setTransferTables(DisplayId id, std::span<const float> red, std::span<const float> green,
                          std::span<const float> blue) override;
    void restoreCalibration() override;
    [[nodiscard]] Subscription onScreenParametersChanged(std::function<void()> observer) override;

private:
    const SimDisplay* find(DisplayId id) const;

    std::vector<SimDisplay> m_displays;
    std::map<DisplayId, int> m_installStatus;
    std::map<DisplayId, TransferTables> m_installed;
    std::vector<TableInstall> m_installs;
    int m_restoreCount = 0;
    SimObservers<> m_observers;
};

} // namespace quilo
