// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ReleaseVersion.h"

#include <algorithm>

namespace quilo {
namespace {

// Parses version text into numbers and pre-release identifiers, and orders versions by these two
// lists. Parsing cuts from the right: metadata first, then the label, which leaves the numbers.
// The full text is kept as given but plays no part in comparisons.
constexpr std::size_t maxDigits = 9; // fits in 32 bits
constexpr std::size_t maxNumbers = 8;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isIdentifierChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), isDigit);
}

// Keeps empty parts, so "1..2" gives "1", "" and "2" and the caller can reject it; empty text
// gives one empty part. The views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Numeric identifiers by value (leading zeros ignored), before alphanumeric ones, which compare
// as text.
std::strong_ordering compareIdentifiers(const std::string& a, const std::string& b)
{
    const bool aNumeric = allDigits(a);
    const bool bNumeric = allDigits(b);
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    if (aNumeric) {
        // An identifier of zeros only has no first non-zero character; min turns npos into the
        // size, which leaves an empty view that sorts below any other number.
        const std::string_view x = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        const std::string_view y = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        // Without leading zeros the longer number is the larger, and equal lengths compare as
        // text: "007" becomes "7" and sorts before "10". Nothing is converted to an integer, so
        // long identifiers cannot overflow.
        if (x.size() != y.size())
            return x.size() <=> y.size();
        return x.compare(y) <=> 0;
    }
    return a.compare(b) <=> 0;
}

} // namespace

std::optional<ReleaseVersion> ReleaseVersion::parse(std::string_view text)
{
    if (text.empty() || text.size() > maxLength)
        return std::nullopt;
    std::string_view rest = text;
    // The metadata has to go before the dash is looked for, since it may hold dashes itself:
    // "1.2+a-b" has no label.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        const std::string_view metadata = rest.substr(plus + 1);
        for (std::string_view part : split(metadata, '.'))
            if (part.empty() || !std::all_of(part.begin(), part.end(), isIdentifierChar))
                return std::nullopt;
        rest = rest.substr(0, plus);
    }
    std::string_view label;
    // Only the first dash separates, so "1.0-rc-1" has the label "rc-1".
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        label = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        if (label.empty())
            return std::nullopt;
    }

    ReleaseVersion version;
    version.m_text = std::string(text);
    const auto numbers = split(rest, '.');
    if (numbers.size() > maxNumbers)
        return std::nullopt;
    for (std::string_view number : numbers) {
        // The digit limit keeps the sum below at 999999999 or less, within 32 bits.
        if (number.empty() || number.size() > maxDigits || !allDigits(number))
            return std::nullopt;
        std::uint32_t value = 0;
        for (char c : number)
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        version.m_numbers.push_back(value);
    }
    if (!label.empty()) {
        for (std::string_view identifier : split(label, '.')) {
            if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), isIdentifierChar))
                return std::nullopt;
            version.m_preRelease.emplace_back(identifier);
        }
    }
    return version;
}

std::strong_ordering operator<=>(const ReleaseVersion& a, const ReleaseVersion& b)
{
    const std::size_t count = std::max(a.m_numbers.size(), b.m_numbers.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t x = i < a.m_numbers.size() ? a.m_numbers[i] : 0;
        const std::uint32_t y = i < b.m_numbers.size() ? b.m_numbers[i] : 0;
        if (x != y)
            return x <=> y;
    }
    // The numbers are equal from here on, so having a label on one side only decides.
    if (a.m_preRelease.empty() != b.m_preRelease.empty())
        return a.m_preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    const std::size_t shared = std::min(a.m_preRelease.size(), b.m_preRelease.size());
    for (std::size_t i = 0; i < shared; ++i)
        if (auto order = compareIdentifiers(a.m_preRelease[i], b.m_preRelease[i]); order != 0)
            return order;
    // All shared identifiers are equal, so the longer label comes later; two releases without
    // labels compare 0 with 0 and are equal.
    return a.m_preRelease.size() <=> b.m_preRelease.size();
}

} // namespace quilo
