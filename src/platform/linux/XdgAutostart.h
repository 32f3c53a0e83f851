// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <QString>

#include <optional>

namespace quilo {

// Start at login through the XDG autostart convention that every desktop session honours: a
// desktop entry `quilo.desktop` in `$XDG_CONFIG_HOME/autostart` whose Exec line starts this
// binary. The file is the only record; there is no other state.
//
// - Status: enabled while the file exists, is readable and its [Desktop Entry] neither says
//   `Hidden=true` nor `X-GNOME-Autostart-enabled=false` (how session settings tools switch an
//   entry off without deleting it); otherwise not registered.
// - Register: writes the entry atomically (a complete new file renamed over the old), so a
//   crash never leaves half an entry for the session manager to trip over. An entry the user
//   switched off is replaced, which switches it on again.
// - Unregister: removes the file; no file is success.
class XdgAutostart : public LoginItems {
public:
    // `executable` empty: this process's binary (`defaultExecutable`). `configHome` empty:
    // $XDG_CONFIG_HOME, or ~/.config when that is unset or not absolute (read at construction).
    explicit XdgAutostart(QString executable = {}, QString configHome = {});

    // The running binary's absolute path: Qt's application file path when a Qt application
    // exists, else /proc/self/exe.
    static QString defaultExecutable();
    // The Exec value for `executable`: the path quoted and escaped as desktop entries require,
    // so spaces, quotes, `$`, backslashes and `%` survive the session manager's parsing.
    static QString execValue(const QString& executable);

    const QString& filePath() const { return m_filePath; }
    const QString& executable() const { return m_executable; }

    // LoginItems
    LoginItemStatus status() const override;
    std::optional<PlatformError> registerLoginItem() override;
    std::optional<PlatformError> unregisterLoginItem() override;

private:
    QString m_executable;
    QString m_directory;
    QString m_filePath;
};

} // namespace quilo
