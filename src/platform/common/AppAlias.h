// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quilo {

// Maps the WM_CLASS of an X11 application's windows, or the app_id of a Wayland toplevel, to
// the application identifier the services know it by. The services recognise applications by
// the reverse-domain bundle identifiers of their other desktop builds ("us.zoom.xos"); on
// Linux an application names itself only through the two WM_CLASS strings (instance and
// class) or its app_id (a Wayland backend passes it as both names), so the known ones are
// translated here, in one table. Every other application is known by its class (or app_id) as
// written.
class AppAlias {
public:
    struct Entry {
        std::string_view windowClass;      // lower case, as matched
        std::string_view bundleIdentifier; // what the services compare with
    };

    // The whole table, in no particular order. Each window class appears once.
    static std::span<const Entry> table();

    // The bundle identifier a known application is given: the instance name is tried first,
    // then the class name, each compared without regard to ASCII letter case and surrounding
    // blanks (Zoom has been seen with a trailing space). None for an unknown application.
    static std::optional<std::string_view> bundleIdentifier(std::string_view instanceName,
                                                            std::string_view className);

    // The identifier of the application whose window carries this WM_CLASS: the mapped bundle
    // identifier when it is a known application, else its class name (or, without one, its
    // instance name) as sanitised text, none when the window names no class at all. An
    // application that is not recognised must still have an identifier, so that switching
    // to it is seen as leaving the previous one.
    static std::optional<std::string> applicationIdentifier(std::string_view instanceName,
                                                            std::string_view className);
};

} // namespace quilo
