// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/PropertyText.h"

#include <algorithm>

namespace quilo {
namespace {

constexpr char32_t replacement = 0xFFFD;

std::string_view untilNul(std::string_view bytes)
{
    const auto nul = bytes.find('\0');
    return nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
}

// Decodes one UTF-8 sequence at `pos` and advances `pos` past it. A malformed sequence gives
// U+FFFD with `valid` false and advances by one byte only, so that the next byte gets its own
// chance to start a sequence.
char32_t decode(std::string_view s, std::size_t& pos, bool& valid)
{
    const auto b0 = static_cast<unsigned char>(s[pos]);
    valid = true;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        minimum = 0x10000;
    } else {
        valid = false;
        ++pos;
        return replacement;
    }
    if (pos + static_cast<std::size_t>(length) > s.size()) {
        valid = false;
        ++pos;
        return replacement;
    }
    for (int i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
        if ((b & 0xC0) != 0x80) {
            valid = false;
            ++pos;
            return replacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        valid = false;
        ++pos;
        return replacement;
    }
    pos += static_cast<std::size_t>(length);
    return cp;
}

bool isControl(char32_t cp)
{
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
}

// Appends `cp` unless that would pass `maxBytes`; false once the text is full.
bool append(std::string& out, char32_t cp, std::size_t maxBytes)
{
    if (isControl(cp))
        cp = U' ';
    char buffer[4];
    std::size_t n = 0;
    if (cp < 0x80) {
        buffer[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        buffer[n++] = static_cast<char>(0xC0 | (cp >> 6));
        buffer[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        buffer[n++] = static_cast<char>(0xE0 | (cp >> 12));
        buffer[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        buffer[n++] = static_cast<char>(0xF0 | (cp >> 18));
        buffer[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    if (out.size() + n > maxBytes)
        return false;
    out.append(buffer, n);
    return true;
}

} // namespace

std::string PropertyText::fromUtf8(std::string_view bytes, std::size_t maxBytes)
{
    const auto s = untilNul(bytes);
    std::string out;
    out.reserve(std::min(s.size(), maxBytes));
    std::size_t pos = 0;
    while (pos < s.size()) {
        bool valid = true;
        if (!append(out, decode(s, pos, valid), maxBytes))
            break;
    }
    return out;
}

std::string PropertyText::fromLatin1(std::string_view bytes, std::size_t maxBytes)
{
    const auto s = untilNul(bytes);
    std::string out;
    out.reserve(std::min(s.size(), maxBytes));
    for (char c : s) {
        if (!append(out, static_cast<unsigned char>(c), maxBytes))
            break;
    }
    return out;
}

std::string PropertyText::fromLatin1OrUtf8(std::string_view bytes, std::size_t maxBytes)
{
    return isValidUtf8(bytes) ? fromUtf8(bytes, maxBytes) : fromLatin1(bytes, maxBytes);
}

bool PropertyText::isValidUtf8(std::string_view bytes)
{
    const auto s = untilNul(bytes);
    std::size_t pos = 0;
    while (pos < s.size()) {
        bool valid = true;
        decode(s, pos, valid);
        if (!valid)
            return false;
    }
    return true;
}

} // namespace quilo
