// SPDX-License-Identifier: GPL-3.0-or-later
// Quilo's entry point: loads the settings from the settings file and prints them.
#include "app/QtRunLoop.h"
#include "core/SettingsManager.h"
#include "platform/linux/SettingsFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

using namespace quilo;

namespace {

void printSettings(const SettingsManager& s)
{
    std::printf("unifiedBrightness=%g\n", s.unifiedBrightness.get());
    std::printf("warmthLevel=%g\n", s.warmthLevel.get());
    std::printf("grayscaleEnabled=%s\n", s.grayscaleEnabled.get() ? "true" : "false");
    std::printf("breakTimerEnabled=%s\n", s.breakTimerEnabled.get() ? "true" : "false");
    std::printf("breakIntervalMinutes=%lld\n", static_cast<long long>(s.breakIntervalMinutes.get()));
    std::printf("breakDurationSeconds=%lld\n", static_cast<long long>(s.breakDurationSeconds.get()));
    std::printf("suspendDuringMeetings=%s\n", s.suspendDuringMeetings.get() ? "true" : "false");
    std::printf("colorTemperatureDay=%lld\n", static_cast<long long>(s.colorTemperatureDay.get()));
    std::printf("colorTemperatureNight=%lld\n", static_cast<long long>(s.colorTemperatureNight.get()));
    std::printf("autoWarmthEnabled=%s\n", s.autoWarmthEnabled.get() ? "true" : "false");
    std::printf("locationEnabled=%s\n", s.locationEnabled.get() ? "true" : "false");
    std::printf("launchAtLogin=%s\n", s.launchAtLogin.get() ? "true" : "false");
    std::printf("isFirstLaunch=%s\n", s.isFirstLaunch.get() ? "true" : "false");
    std::printf("allowFullBlack=%s\n", s.allowFullBlack.get() ? "true" : "false");
    std::printf("menuBarIcon=%s\n", std::string(rawValue(s.menuBarIcon.get())).c_str());
    const auto& id = s.activeProfileId.get();
    std::printf("activeProfileId=%s\n", id ? id->toString().c_str() : "");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QtRunLoop loop;
    RunLoop::setMain(&loop);

    const auto path = SettingsFile::defaultPath();
    DefaultsDomain domain(std::make_shared<SettingsFile>(path, loop));
    DefaultsDomain::setStandard(&domain);

    std::printf("Settings from %s\n", path.toLocal8Bit().constData());
    printSettings(SettingsManager::shared());
    domain.synchronize();
    return 0;
}
