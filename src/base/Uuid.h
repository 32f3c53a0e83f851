// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quilo {

// A 128-bit identifier. Text form: upper-case hexadecimal in 8-4-4-4-12 groups.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Uuid() = default; // all zeros
    explicit Uuid(const Bytes& bytes) : m_bytes(bytes) {}

    // A random version-4 identifier.
    static Uuid random();
    // Accepts the 36-character grouped form in either letter case; anything else gives none.
    static std::optional<Uuid> parse(std::string_view text);

    std::string toString() const;
    const Bytes& bytes() const { return m_bytes; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    Bytes m_bytes{};
};

} // namespace quilo

template <> struct std::hash<quilo::Uuid> {
    std::size_t operator()(const quilo::Uuid& u) const noexcept
    {
        std::size_t h = 0;
        for (auto b : u.bytes())
            h = h * 131 + b;
        return h;
    }
};
