// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace quilo {

// A script Quilo keeps loaded in KWin while it runs, through KWin's org.kde.kwin.Scripting at
// /Scripting: `loadScript(path, pluginName)` gives the script's id, `run` on
// /Scripting/Script<id> (org.kde.kwin.Script) starts it, `unloadScript(pluginName)` ends it.
//
// Loading is asynchronous, so a slow or absent KWin never holds up the start. A script of the
// same plugin name left behind by a Quilo that did not quit (KWin refuses a second one) is
// unloaded first. Every failure is one line on standard error; nothing is retried beyond
// waiting once for KWin to let go of the old script.
class KWinScript {
public:
    static constexpr const char* serviceName = "org.kde.KWin";
    static constexpr int unloadTimeoutMs = 1000;

    KWinScript(QDBusConnection connection, QString pluginName);
    ~KWinScript();
    KWinScript(const KWinScript&) = delete;
    KWinScript& operator=(const KWinScript&) = delete;

    // Loads the script file at `path` (as KWin reads it) and runs it.
    void load(const QString& path);
    // Unloads the script if it was loaded (or still loading); waits for KWin at most
    // `unloadTimeoutMs`.
    void unload();

private:
    void callScripting(const QString& method, const QVariantList& arguments,
                       std::function<void(const QDBusMessage& reply)> then);
    void loadNow(bool retry);
    void run(int id);
    void fail(const QString& what, const QDBusMessage& reply);

    QDBusConnection m_connection;
    QString m_pluginName;
    QString m_path;
    bool m_asked = false;
    QObject m_context; // the replies' receiver: none is handled once this object is gone
};

} // namespace quilo
