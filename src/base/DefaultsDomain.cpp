// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DefaultsDomain.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace quilo {
namespace {

std::string trimmed(const std::string& s)
{
    auto begin = std::find_if_not(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
    auto end = std::find_if_not(s.rbegin(), s.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    return begin < end ? std::string(begin, end) : std::string();
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// A whole string holding one number, as a user would write it in a settings file.
std::optional<double> parseNumber(const std::string& text)
{
    const std::string s = trimmed(text);
    if (s.empty())
        return std::nullopt;
    const char* first = s.data();
    if (*first == '+')
        ++first;
    double value = 0;
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(const std::string& text)
{
    const std::string s = trimmed(text);
    const char* first = s.data();
    if (!s.empty() && *first == '+')
        ++first;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    if (ec == std::errc() && end == s.data() + s.size())
        return value;
    return std::nullopt;
}

std::optional<std::int64_t> truncateToInteger(double d)
{
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(d) || d >= limit || d < -limit)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
}

std::string shortestText(double d)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

DefaultsDomain*& standardSlot()
{
    static DefaultsDomain* installed = nullptr;
    return installed;
}

} // namespace

DefaultsDomain::DefaultsDomain(std::shared_ptr<DefaultsStorage> storage) : m_storage(std::move(storage))
{
    m_values = m_storage->load();
}

void DefaultsDomain::registerDefaults(const DefaultsDictionary& defaults)
{
    for (const auto& [key, value] : defaults)
        m_registered[key] = value;
}

void DefaultsDomain::set(const std::string& key, DefaultsValue value)
{
    m_values[key] = value;
    m_storage->write(key, value);
}

void DefaultsDomain::removeObject(const std::string& key)
{
    m_values.erase(key);
    m_storage->remove(key);
}

std::optional<DefaultsValue> DefaultsDomain::storedObject(const std::string& key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::optional<DefaultsValue> DefaultsDomain::object(const std::string& key) const
{
    if (auto stored = storedObject(key))
        return stored;
    auto it = m_registered.find(key);
    if (it == m_registered.end())
        return std::nullopt;
    return it->second;
}

template <typename R, typename Convert>
std::optional<R> DefaultsDomain::read(const std::string& key, Convert convert) const
{
    // A stored value that does not convert falls back to the registered default: a hand-edited
    // "unifiedBrightness=abc" should read as the default brightness, not as a black screen.
    if (auto it = m_values.find(key); it != m_values.end()) {
        if (auto converted = convert(it->second))
            return converted;
    }
    if (auto it = m_registered.find(key); it != m_registered.end())
        return convert(it->second);
    return std::nullopt;
}

bool DefaultsDomain::boolForKey(const std::string& key) const
{
    return read<bool>(key, toBool).value_or(false);
}

std::int64_t DefaultsDomain::integerForKey(const std::string& key) const
{
    return read<std::int64_t>(key, toInteger).value_or(0);
}

double DefaultsDomain::doubleForKey(const std::string& key) const
{
    return read<double>(key, toDouble).value_or(0.0);
}

std::optional<std::string> DefaultsDomain::stringForKey(const std::string& key) const
{
    return read<std::string>(key, toString);
}

std::optional<Data> DefaultsDomain::dataForKey(const std::string& key) const
{
    return read<Data>(key, toData);
}

void DefaultsDomain::synchronize()
{
    m_storage->synchronize();
}

DefaultsDomain& DefaultsDomain::standard()
{
    if (auto* installed = standardSlot())
        return *installed;
    static auto* memory = new DefaultsDomain(std::make_shared<MemoryDefaultsStorage>());
    return *memory;
}

void DefaultsDomain::setStandard(DefaultsDomain* domain)
{
    standardSlot() = domain;
}

std::optional<bool> DefaultsDomain::toBool(const DefaultsValue& v)
{
    struct Visitor {
        std::optional<bool> operator()(bool b) const { return b; }
        std::optional<bool> operator()(std::int64_t i) const { return i != 0; }
        std::optional<bool> operator()(double d) const { return d != 0.0; }
        std::optional<bool> operator()(const std::string& s) const
        {
            const std::string word = lowered(trimmed(s));
            if (word == "yes" || word == "true")
                return true;
            if (word == "no" || word == "false")
                return false;
            if (auto n = parseNumber(word))
                return *n != 0.0;
            return std::nullopt;
        }
        std::optional<bool> operator()(const Data&) const { return std::nullopt; }
    };
    return std::visit(Visitor{}, v);
}

std::optional<std::int64_t> DefaultsDomain::toInteger(const DefaultsValue& v)
{
    struct Visitor {
        std::optional<std::int64_t> operator()(bool b) const { return b ? 1 : 0; }
        std::optional<std::int64_t> operator()(std::int64_t i) const { return i; }
        std::optional<std::int64_t> operator()(double d) const { return truncateToInteger(d); }
        std::optional<std::int64_t> operator()(const std::string& s) const
        {
            // Whole integers are parsed exactly (beyond 2^53); "3.7" truncates like a double.
            if (auto i = parseInteger(s))
                return i;
            if (auto d = parseNumber(s))
                return truncateToInteger(*d);
            return std::nullopt;
        }
        std::optional<std::int64_t> operator()(const Data&) const { return std::nullopt; }
    };
    return std::visit(Visitor{}, v);
}

std::optional<double> DefaultsDomain::toDouble(const DefaultsValue& v)
{
    struct Visitor {
        std::optional<double> operator()(bool b) const { return b ? 1.0 : 0.0; }
        std::optional<double> operator()(std::int64_t i) const { return static_cast<double>(i); }
        std::optional<double> operator()(double d) const { return d; }
        std::optional<double> operator()(const std::string& s) const { return parseNumber(s); }
        std::optional<double> operator()(const Data&) const { return std::nullopt; }
    };
    return std::visit(Visitor{}, v);
}

std::optional<std::string> DefaultsDomain::toString(const DefaultsValue& v)
{
    struct Visitor {
        std::optional<std::string> operator()(bool b) const { return std::string(b ? "1" : "0"); }
        std::optional<std::string> operator()(std::int64_t i) const { return std::to_string(i); }
        std::optional<std::string> operator()(double d) const { return shortestText(d); }
        std::optional<std::string> operator()(const std::string& s) const { return s; }
        std::optional<std::string> operator()(const Data&) const { return std::nullopt; }
    };
    return std::visit(Visitor{}, v);
}

std::optional<Data> DefaultsDomain::toData(const DefaultsValue& v)
{
    if (const auto* d = std::get_if<Data>(&v))
        return *d;
    if (const auto* s = std::get_if<std::string>(&v))
        return Data{*s};
    return std::nullopt;
}

} // namespace quilo
