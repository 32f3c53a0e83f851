// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OnboardingModel.h"

#include "colour/LocationService.h"
#include "core/Profile.h"
#include "core/SettingsManager.h"

#include <QVariantMap>

namespace quilo {

OnboardingModel::OnboardingModel(Inputs inputs, std::function<void()> onComplete, QObject* parent)
    : QObject(parent), m_inputs(inputs), m_onComplete(std::move(onComplete))
{
    m_askingTimeout.setSingleShot(true);
    m_askingTimeout.setInterval(askingTimeoutMs);
    connect(&m_askingTimeout, &QTimer::timeout, this, [this] {
        m_asking = false;
        emit locationStateChanged();
    });
    m_subscriptions.push_back(m_inputs.location.authorizationStatus.changes([this](LocationAuthorization) {
        // Any report answers the request, even one that repeats the state.
        m_asking = false;
        m_askingTimeout.stop();
        emit locationStateChanged();
    }));
    m_subscriptions.push_back(m_inputs.reduceMotion.changes([this](bool) { emit reduceMotionChanged(); }));
}

OnboardingModel::~OnboardingModel() = default;

QVariantList OnboardingModel::profiles() const
{
    QVariantList list;
    for (const Profile& profile : builtInProfiles()) {
        list.append(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(profile.id.toString())},
            {QStringLiteral("name"), QString::fromStdString(profile.name)},
            {QStringLiteral("iconName"), QString::fromStdString(profile.iconName())},
            {QStringLiteral("summary"), QString::fromStdString(profile.summary())},
            {QStringLiteral("brightness"), profile.brightness},
            {QStringLiteral("warmth"), profile.warmth},
            {QStringLiteral("grayscaleEnabled"), profile.grayscaleEnabled},
            {QStringLiteral("breakTimerEnabled"), profile.breakTimerEnabled},
            {QStringLiteral("breakInterval"), static_cast<double>(profile.breakInterval)},
        });
    }
    return list;
}

QString OnboardingModel::everydayId() const
{
    return QString::fromStdString(Profile::everyday().id.toString());
}

QString OnboardingModel::locationState() const
{
    switch (m_inputs.location.authorizationStatus.get()) {
    case LocationAuthorization::authorizedAlways:
        return QStringLiteral("granted");
    case LocationAuthorization::restricted:
        return m_asking ? QStringLiteral("asking") : QStringLiteral("unavailable");
    case LocationAuthorization::denied:
        return m_asking ? QStringLiteral("asking") : QStringLiteral("refused");
    case LocationAuthorization::notDetermined:
    case LocationAuthorization::authorizedWhenInUse:
        break;
    }
    return m_asking ? QStringLiteral("asking") : QStringLiteral("notAsked");
}

bool OnboardingModel::reduceMotion() const
{
    return m_inputs.reduceMotion.get();
}

void OnboardingModel::applyProfile(const QString& id)
{
    for (const Profile& profile : builtInProfiles()) {
        if (QString::fromStdString(profile.id.toString()) == id) {
            m_inputs.settings.applyProfile(profile);
            return;
        }
    }
}

void OnboardingModel::requestLocation()
{
    if (m_inputs.location.authorizationStatus.get() == LocationAuthorization::authorizedAlways)
        return;
    m_asking = true;
    m_askingTimeout.start();
    emit locationStateChanged();
    m_inputs.location.locationManager().requestWhenInUseAuthorization();
}

void OnboardingModel::finish()
{
    QTimer::singleShot(0, this, [this] {
        if (m_onComplete)
            m_onComplete();
    });
}

} // namespace quilo
