// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"
#include "ui/PopoverHooks.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quilo {

class Updater;

// The popover's own state, its three menu actions and whether Eye Relief can work here. One is
// made for every opening: it subscribes to the updater's can-check flag when it is made (the
// current value first, then every change), so `canCheckForUpdates` starts false only until
// that first delivery.
class PopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the popover for each opening")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool grayscaleAvailable READ grayscaleAvailable CONSTANT)

public:
    using Actions = PopoverActions;

    PopoverModel(Updater& updater, Actions actions, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool grayscaleAvailable() const { return m_grayscaleAvailable; }

    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void showPreferences();
    Q_INVOKABLE void quit();

signals:
    void canCheckForUpdatesChanged();

private:
    Updater& m_updater;
    Actions m_actions;
    bool m_canCheckForUpdates = false;
    bool m_grayscaleAvailable = true;
    Subscription m_canCheckSubscription;
};

} // namespace quilo
