// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Profile.h"

namespace quilo {

namespace {

Profile makeBuiltIn(std::string name, double brightness, double warmth, bool grayscale, bool breakTimer,
                    std::int64_t breakInterval)
{
    return Profile{Uuid::random(), std::move(name), brightness,    warmth,
                   grayscale,      breakTimer,      breakInterval, true};
}

} // namespace

std::string Profile::iconName() const
{
    if (name == "Everyday")
        return "sun.max";
    if (name == "Night Owl")
        return "moon.stars";
    if (name == "Focus")
        return "brain.head.profile";
    return "circle";
}

std::string Profile::summary() const
{
    if (name == "Everyday")
        return "Balanced for daily use";
    if (name == "Night Owl")
        return "Warmer & dimmer for night";
    if (name == "Focus")
        return "Minimal distractions";
    return {};
}

const Profile& Profile::everyday()
{
    static const Profile profile = makeBuiltIn("Everyday", 0.75, 0.5, false, true, 20);
    return profile;
}

const Profile& Profile::nightOwl()
{
    static const Profile profile = makeBuiltIn("Night Owl", 0.4, 0.8, false, true, 30);
    return profile;
}

const Profile& Profile::focus()
{
    static const Profile profile = makeBuiltIn("Focus", 0.6, 0.3, true, true, 25);
    return profile;
}

const std::vector<Profile>& builtInProfiles()
{
    static const std::vector<Profile> profiles{Profile::everyday(), Profile::nightOwl(), Profile::focus()};
    return profiles;
}

} // namespace quilo
