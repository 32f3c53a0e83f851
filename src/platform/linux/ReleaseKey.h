// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quilo {

using Ed25519Signature = std::array<unsigned char, 64>;

// The public half of the project's release key (Ed25519, libsodium): what the update feed and
// every download must be signed with. A public key is no secret; the build carries it.
class ReleaseKey {
public:
    // From the standard base64 text of the 32 key bytes; none for anything else.
    static std::optional<ReleaseKey> fromBase64(std::string_view text);

    // Whether `signature` is this key's detached signature of exactly these bytes.
    bool verifies(std::span<const unsigned char> message, const Ed25519Signature& signature) const;

private:
    std::array<unsigned char, 32> m_key{};
};

// A detached signature as standard base64 text of its 64 bytes; white space around it (a
// signature file ending in a line break) is ignored. None for anything else.
std::optional<Ed25519Signature> decodeSignature(std::string_view text);

} // namespace quilo
