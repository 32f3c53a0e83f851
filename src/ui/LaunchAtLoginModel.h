// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Signal.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quilo {

class LaunchAtLoginService;

// The login-item service as a toggle binds to it: `enabled` mirrors the service's `isEnabled`
// and `setEnabled` asks the service to switch. A refused switch leaves `enabled` as it was and
// still emits `enabledChanged`, so a toggle that moved on the click moves back.
class LaunchAtLoginModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application over its login-item service")
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    explicit LaunchAtLoginModel(LaunchAtLoginService& service, QObject* parent = nullptr);

    bool enabled() const;
    Q_INVOKABLE void setEnabled(bool value);

signals:
    void enabledChanged();

private:
    LaunchAtLoginService& m_service;
    Subscription m_subscription;
};

} // namespace quilo
