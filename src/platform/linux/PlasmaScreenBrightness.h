// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "platform/Platform.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QDBusServiceWatcher;

namespace quilo {

// The brightness of every display KDE Plasma can drive (the laptop panel, and external monitors
// over DDC/CI), through PowerDevil's `org.kde.ScreenBrightness` on the session bus.
//
// Plasma lists its displays in the root object's `DisplaysDBusNames`; each is an object
// `/org/kde/ScreenBrightness/<name>` (`org.kde.ScreenBrightness.Display`) with `Brightness` from
// 0, the lowest level that still shows a picture, to `MaxBrightness`. Every display gets a
// DisplayId of its own for the life of the process (one that comes back gets its old id).
//
// As a Backlight, the services' levels [0.1, 1] span Plasma's whole scale: 0.1, the lowest
// level the services ever write, is Plasma's lowest still-visible level, and a level read back
// is 0.1 + 0.9 × Brightness / MaxBrightness. Writes go out asynchronously with
// `SetBrightnessWithContext`, without Plasma's on-screen indicator (Quilo's own slider shows the
// level; Plasma's applet follows the change signal), and a write of the level the display
// already has sends nothing.
//
// Changes flow back: a `BrightnessChanged` that Quilo did not make (another sender, or another
// context than Quilo's) updates the level, and on the main display is reported to the
// `onChangedElsewhere` observers with the new level on the Backlight scale. Quilo's own changes
// come back with its connection's name and its context and are passed over (a newer write may
// be on its way already), so applying a reported level never echoes.
//
// The list is read at construction, and again when Plasma adds or removes a display or PowerDevil
// (re)starts; reading waits at most `callTimeoutMs` per call, in a nested event loop. A listing
// that changes is announced to `onDisplaysChanged`. Without PowerDevil there are no displays and
// every read fails, which makes hardware brightness unavailable.
//
// Main thread only; needs a running Qt event loop for the signals.
class PlasmaScreenBrightness : public QObject, public Backlight {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "org.kde.ScreenBrightness";
    static constexpr const char* rootPath = "/org/kde/ScreenBrightness";
    static constexpr const char* rootInterface = "org.kde.ScreenBrightness";
    static constexpr const char* displayInterface = "org.kde.ScreenBrightness.Display";
    // What Quilo's writes carry, so that their change signals are known as its own.
    static constexpr const char* changeContext = "quilo";
    static constexpr unsigned suppressIndicator = 0x1;
    static constexpr int callTimeoutMs = 2000;

    struct Display {
        DisplayId id = 0;
        QString dbusName;
        QString label;
        bool isInternal = false;
        int maxBrightness = 0;
        int brightness = 0;
    };

    explicit PlasmaScreenBrightness(QDBusConnection connection = QDBusConnection::sessionBus());
    ~PlasmaScreenBrightness() override;
    PlasmaScreenBrightness(const PlasmaScreenBrightness&) = delete;
    PlasmaScreenBrightness& operator=(const PlasmaScreenBrightness&) = delete;

    // Backlight: every listed display with a positive maximum can be read and set.
    int readBrightness(DisplayId id, float& level) override;
    int setBrightness(DisplayId id, float level) override;

    // The displays in Plasma's order, as last read.
    const std::vector<Display>& displays() const { return m_displays; }
    // The display whose outside changes count: the first internal one, else the first.
    std::optional<DisplayId> mainDisplay() const;

    [[nodiscard]] Subscription onDisplaysChanged(std::function<void()> observer)
    {
        return m_displaysChanged.connect(std::move(observer));
    }
    [[nodiscard]] Subscription onChangedElsewhere(std::function<void(float level)> observer)
    {
        return m_changedElsewhere.connect(std::move(observer));
    }

private slots:
    void relist();
    void brightnessChanged(const QString& dbusName, int brightness, const QString& sourceClientName,
                           const QString& sourceClientContext);
    void brightnessRangeChanged(const QString& dbusName, int maxBrightness, int brightness);

private:
    Display* find(DisplayId id);
    Display* find(const QString& dbusName);
    DisplayId idFor(const QString& dbusName);

    QDBusConnection m_connection;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::vector<Display> m_displays;
    std::map<QString, DisplayId> m_ids;
    DisplayId m_nextId = 1;
    Signal<> m_displaysChanged;
    Signal<float> m_changedElsewhere;
};

// The display server of a session whose brightness is Plasma's: the displays are the ones
// `PlasmaScreenBrightness` lists, and each reports itself built in, since on this kind every
// display Plasma drives is one whose brightness the system sets (the services write the
// backlight of built-in displays only). KWin gives programs no gamma tables, so installs are
// `status::unsupported` and nothing dims below Plasma's lowest level. Bounds and modes are not
// known here (zero, none): the overlays take their screens from Qt.
class PlasmaDisplayServer final : public DisplayServer {
public:
    explicit PlasmaDisplayServer(PlasmaScreenBrightness& brightness) : m_brightness(brightness) {}

    std::vector<DisplayId> activeDisplays() const override;
    Rect bounds(DisplayId) const override { return {}; }
    bool isMain(DisplayId id) const override { return m_brightness.mainDisplay() == id; }
    bool isBuiltIn(DisplayId id) const override;
    std::optional<DisplayMode> currentMode(DisplayId) const override { return std::nullopt; }
    int setTransferTables(DisplayId id, std::span<const float> red, std::span<const float> green,
                          std::span<const float> blue) override;
    void restoreCalibration() override {}
    Subscription onScreenParametersChanged(std::function<void()> observer) override
    {
        return m_brightness.onDisplaysChanged(std::move(observer));
    }

private:
    PlasmaScreenBrightness& m_brightness;
};

} // namespace quilo
