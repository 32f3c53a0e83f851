// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <vector>

namespace quilo {

// Quilo's colour temperature as KWin's Night Light, the only colour temperature KWin lets a
// program set for good: the `[NightColor]` group of KWin's configuration (`kwinrc`) gets
// Active=true, Mode=Constant and NightTemperature=the temperature, and KWin is asked to reload it
// with the `org.kde.kconfig.notify` `ConfigChanged` signal its configuration watcher listens to.
//
// A Night Light schedule the user set in Plasma (Active=true with any mode but Constant) is left
// alone unless the user lets Quilo take it over (`setTakeOverSchedule`): nothing is written while
// it is on, one line on standard error says so, and `leftToPlasma()` tells. Keys an administrator
// locked are always left alone. A schedule taken over comes back when taking over is switched
// off, and at quit.
// The configuration file is edited in place, line by line (`KConfigText`), so that every other
// group, key, comment and KConfig marker stays as it was; it is replaced atomically. What `[NightColor]` held
// before Quilo's first write is put back by `restore()` (at quit), unless the user has changed it
// meanwhile. It is also kept in a file of Quilo's beside its settings (`savedPath()`) until then,
// so that after a Quilo that did not quit (a crash, a power cut) the next one still puts back
// the user's own Night Light, not the temperature the last one left.
//
// Night Light changed elsewhere (Plasma's settings announce it with the same ConfigChanged
// signal) is looked at again at once: a schedule switched on is left alone from then on, one
// switched off gets Quilo's temperature.
//
// Temperatures are bounded to KWin's 1000..6500 K. Writes are collected for `debounceMs` (a fade
// sends a temperature every 20 ms), so KWin reloads once per change the user sees.
class KWinNightLight : public QObject {
    Q_OBJECT

public:
    static constexpr int debounceMs = 300;
    static constexpr int lowestKelvin = 1000;
    static constexpr int highestKelvin = 6500;

    // `configPath` empty: $XDG_CONFIG_HOME/kwinrc (~/.config/kwinrc).
    explicit KWinNightLight(QDBusConnection connection = QDBusConnection::sessionBus(),
                            QString configPath = {});
    ~KWinNightLight() override;

    // The temperature Quilo shows now; written after the debounce.
    void setTemperature(long long kelvin);
    // Writes a pending temperature at once.
    void flush();
    // Puts `[NightColor]` back as it was before Quilo's first write, and asks KWin to reload.
    void restore();
    // Whether Quilo's constant temperature replaces a schedule the user set in Plasma (off at
    // first). Switched on, the present temperature is written at once; switched off, a schedule
    // Quilo replaced is put back.
    void setTakeOverSchedule(bool takeOver);

    // Plasma's own schedule is on, so Quilo's temperatures are not written; found at each write,
    // and published whenever it changes.
    bool leftToPlasma() const { return m_leftToPlasma.get(); }
    Published<bool>& leftToPlasmaState() { return m_leftToPlasma; }
    const QString& configPath() const { return m_path; }
    // quilo/kwin-night-light.saved in the folder of the configuration.
    const QString& savedPath() const { return m_savedPath; }

private slots:
    void configChanged(const QDBusMessage& message);

private:
    void write();
    void announce();
    void setLeftToPlasma(bool left);
    using Original = std::vector<std::optional<QString>>;
    std::optional<Original> savedOriginal(bool stillQuilos) const;
    void save(const Original& original) const;

    QDBusConnection m_connection;
    QString m_path;
    QString m_savedPath;
    QTimer m_debounce;
    std::optional<int> m_pending;
    std::optional<int> m_written;
    Published<bool> m_leftToPlasma{false};
    bool m_takeOver = false;
    // What `Active`, `Mode`, `NightTemperature` held before the first write (none: absent).
    std::optional<Original> m_original;
};

} // namespace quilo
