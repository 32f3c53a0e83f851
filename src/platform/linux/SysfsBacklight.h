// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quilo {

// The built-in panel's backlight through the kernel's backlight class.
//
// The device is chosen among the directories under the sysfs root by its `type`: firmware
// (ACPI, usually the vendor-tuned curve) before platform before raw (the GPU's register), the
// first by name within a type; a device whose `max_brightness` is not a positive number is
// passed over so that a broken firmware interface does not hide a working raw one. The tree is
// scanned on every call, so a device that appears or vanishes is seen at once.
//
// Only displays the `isBuiltIn` predicate accepts map to the device; every other display
// reads as not controllable (`status::unsupported`).
//
// Reading is two small local file reads. Writing goes through systemd-logind's
// `Session.SetBrightness`, which lets the session's user set the backlight without root or a
// udev rule; the call is asynchronous so the main thread never waits for logind. When logind
// refuses (or cannot be reached) the level is written to `brightness` directly, which works
// where a udev rule or root grants it. At most one logind call is in flight: levels set while
// one is pending replace each other and only the latest is sent next, so a dragged slider does
// not pile up calls and the last level always wins. While a level is on its way a read reports
// that level, so a read right after a set sees it.
//
// Main thread only; needs a running Qt event loop for the logind replies.
class SysfsBacklight : public Backlight {
public:
    static QString defaultSysfsRoot() { return QStringLiteral("/sys/class/backlight"); }
    static constexpr const char* sessionPath = "/org/freedesktop/login1/session/auto";
    static constexpr int callTimeoutMs = 5000;

    // `busAddress` empty: logind on the system bus; otherwise the D-Bus address to reach it at.
    explicit SysfsBacklight(std::function<bool(DisplayId)> isBuiltIn, QString sysfsRoot = defaultSysfsRoot(),
                            QString busAddress = {});
    ~SysfsBacklight() override;
    SysfsBacklight(const SysfsBacklight&) = delete;
    SysfsBacklight& operator=(const SysfsBacklight&) = delete;

    // Backlight
    int readBrightness(DisplayId id, float& level) override;
    int setBrightness(DisplayId id, float level) override;

    // The device the built-in panel maps to at this moment; empty when there is none.
    QString deviceName() const;
    // A level handed to logind has not been answered yet (or another waits behind it).
    bool isWriting() const { return m_inFlight.has_value() || m_queued.has_value(); }
    // Told, on the run loop, how each level handed to logind ended: 0 when logind or the direct
    // write set it, non-zero when both refused. Diagnostics and tests.
    void setWriteObserver(std::function<void(int status)> observer) { m_writeObserver = std::move(observer); }

private:
    struct Device {
        QString name;
        QString directory;
        std::int64_t maxBrightness = 0;
    };
    struct Write {
        QString device;
        QString directory;
        std::uint32_t value = 0;
        float level = 0;
    };

    std::optional<Device> findDevice() const;
    std::optional<Device> deviceFor(DisplayId id) const;
    bool busConnected();
    void dispatch(const Write& write);
    void finished(const Write& write, const QString& logindError);
    // Empty on success, else why the kernel refused.
    static QString writeDirect(const Write& write);
    const Write* pendingFor(const QString& device) const;

    std::function<bool(DisplayId)> m_isBuiltIn;
    QString m_root;
    QString m_busAddress;
    QString m_connectionName;
    std::optional<QDBusConnection> m_bus;
    std::optional<Write> m_inFlight;
    std::optional<Write> m_queued;
    std::function<void(int)> m_writeObserver;
    bool m_failing = false;
    // Reply watchers; deleted first on destruction so that no reply is handled half-way.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace quilo
