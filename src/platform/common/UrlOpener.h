// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace quilo {

// Opens URLs with the user's preferred application, through xdg-open (the same on every
// display server).
class UrlOpener {
public:
    // Whether `url` may be handed to the opener: a scheme (RFC 3986: a letter, then letters,
    // digits, '+', '-', '.'), a colon, and no control characters. This keeps anything the
    // opener would take for an option ("-…") or a local path out.
    static bool isOpenableUrl(const std::string& url);
    // Hands the URL to xdg-open as its one argument (no shell), in a process of its own that
    // outlives this one. False when the URL is refused or no opener could be started.
    static bool openUrl(const std::string& url);
};

} // namespace quilo
