// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quilo {

// Turns the bytes of a text property that another client wrote (a window name, WM_CLASS) into
// text this process can hold and pass on. Other clients may write anything there: invalid or
// truncated UTF-8, embedded NULs, control characters, megabytes. The result is always valid
// UTF-8 of at most `maxBytes` bytes, cut on a character boundary.
class PropertyText {
public:
    // The longest window name kept, in bytes of UTF-8.
    static constexpr std::size_t maxNameBytes = 1024;
    // The longest application identifier kept.
    static constexpr std::size_t maxIdentifierBytes = 255;

    // UTF-8 text (UTF8_STRING): stops at the first NUL, each malformed sequence (overlong,
    // surrogate, beyond U+10FFFF, cut short) becomes U+FFFD, control characters become spaces.
    static std::string fromUtf8(std::string_view bytes, std::size_t maxBytes);
    // ISO Latin-1 text (STRING): stops at the first NUL, each byte is its own code point,
    // control characters become spaces.
    static std::string fromLatin1(std::string_view bytes, std::size_t maxBytes);
    // Text a client wrote as STRING, which many clients fill with UTF-8 anyway: kept as UTF-8
    // when it is valid UTF-8, otherwise read as Latin-1.
    static std::string fromLatin1OrUtf8(std::string_view bytes, std::size_t maxBytes);

    // Whether `bytes` (up to its first NUL) is well-formed UTF-8.
    static bool isValidUtf8(std::string_view bytes);
};

} // namespace quilo
