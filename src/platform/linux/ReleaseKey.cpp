// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ReleaseKey.h"

#include <sodium.h>

#include <string>

namespace quilo {
namespace {

// Turns base64 text into a 32-byte key or a 64-byte signature and checks detached signatures
// through libsodium. Both public decoders trim the text and then share one strict decoder. If
// libsodium cannot be initialised, decoding yields no value and verification answers false.
bool sodiumReady()
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure; the static keeps the first answer.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Exactly `out.size()` bytes of standard, padded base64, with nothing before or after.
bool decodeBase64(std::string_view text, std::span<unsigned char> out)
{
    // The macro counts a terminating NUL, hence the - 1: 32 bytes need 44 characters, 64 bytes
    // need 88.
    if (!sodiumReady() ||
        text.size() != sodium_base64_ENCODED_LEN(out.size(), sodium_base64_VARIANT_ORIGINAL) - 1)
        return false;
    std::size_t length = 0;
    const char* end = nullptr;
    // With no ignore set, white space inside the text fails too.
    return sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           length == out.size() && end == text.data() + text.size();
}

} // namespace

std::optional<ReleaseKey> ReleaseKey::fromBase64(std::string_view text)
{
    ReleaseKey key;
    if (!decodeBase64(trimmed(text), key.m_key))
        return std::nullopt;
    return key;
}

bool ReleaseKey::verifies(std::span<const unsigned char> message, const Ed25519Signature& signature) const
{
    return sodiumReady() &&
           crypto_sign_verify_detached(signature.data(), message.data(), message.size(), m_key.data()) == 0;
}

std::optional<Ed25519Signature> decodeSignature(std::string_view text)
{
    Ed25519Signature signature{};
    if (!decodeBase64(trimmed(text), signature))
        return std::nullopt;
    return signature;
}

} // namespace quilo
