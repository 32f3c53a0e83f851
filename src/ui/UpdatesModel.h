// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quilo {

class Updater;

// The update controls of the About tab: the two automatic switches, "Check for Updates Now"
// and whether this build leaves updates to the distribution (then the tab shows that note
// instead of the switches).
//
// The switches mirror the updater's flags: `reload` reads them again (call it each time the
// tab is shown); writing a property writes the updater's flag.
class UpdatesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the UI host")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY flagsChanged)
    Q_PROPERTY(bool automaticallyDownloadsUpdates READ automaticallyDownloadsUpdates WRITE
                   setAutomaticallyDownloadsUpdates NOTIFY flagsChanged)
    Q_PROPERTY(bool updatesComeFromDistribution READ updatesComeFromDistribution CONSTANT)

public:
    explicit UpdatesModel(Updater& updater, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheck; }
    bool automaticallyChecksForUpdates() const { return m_autoCheck; }
    void setAutomaticallyChecksForUpdates(bool value);
    bool automaticallyDownloadsUpdates() const { return m_autoDownload; }
    void setAutomaticallyDownloadsUpdates(bool value);
    bool updatesComeFromDistribution() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void checkForUpdates();

signals:
    void canCheckForUpdatesChanged();
    void flagsChanged();

private:
    Updater& m_updater;
    bool m_canCheck = false;
    bool m_autoCheck = true;
    bool m_autoDownload = false;
    Subscription m_canCheckSubscription;
};

} // namespace quilo
