// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "base/Signal.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace quilo {

class LocationService;
class SettingsManager;

// What the onboarding window shows beyond the settings and the login item (LaunchAtLoginModel):
// the built-in profiles and applying one, the state of the location permission, whether the
// desktop asks for reduced motion, and the completion. One is made for each onboarding window.
class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the onboarding window")
    Q_PROPERTY(QVariantList profiles READ profiles CONSTANT)
    Q_PROPERTY(QString everydayId READ everydayId CONSTANT)
    Q_PROPERTY(QString locationState READ locationState NOTIFY locationStateChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    struct Inputs {
        SettingsManager& settings;
        LocationService& location;
        Published<bool>& reduceMotion;
    };

    // How long a permission request may stay unanswered before the row offers it again: a
    // refusal repeated is not reported as a change, and the location backend gives up on a
    // call after a minute.
    static constexpr int askingTimeoutMs = 65000;

    OnboardingModel(Inputs inputs, std::function<void()> onComplete, QObject* parent = nullptr);
    ~OnboardingModel() override;

    // The built-in profiles in their order, each a map of id, name, iconName, summary,
    // brightness, warmth, grayscaleEnabled, breakTimerEnabled and breakInterval.
    QVariantList profiles() const;
    QString everydayId() const;

    // "granted" (authorised), "asking" (a request made and not answered yet), "refused",
    // "unavailable" (no location service) or "notAsked".
    QString locationState() const;
    bool reduceMotion() const;

    // Copies the built-in profile with that id into the settings; an unknown id changes nothing.
    Q_INVOKABLE void applyProfile(const QString& id);
    // Asks the location manager for permission (the answer arrives as a new state).
    Q_INVOKABLE void requestLocation();
    // Runs the completion one event-loop turn after the click, because the completion closes
    // and destroys the window that was clicked.
    Q_INVOKABLE void finish();

signals:
    void locationStateChanged();
    void reduceMotionChanged();

private:
    Inputs m_inputs;
    std::function<void()> m_onComplete;
    bool m_asking = false;
    QTimer m_askingTimeout;
    std::vector<Subscription> m_subscriptions;
};

} // namespace quilo
