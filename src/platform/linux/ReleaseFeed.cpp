// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ReleaseFeed.h"

#include "platform/linux/QtHttpClient.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <set>

namespace quilo {
namespace {

using nlohmann::json;

constexpr std::size_t maxFieldLength = 2048;

std::optional<std::string> textField(const json& object, const char* name, std::string& error)
{
    const auto it = object.find(name);
    if (it == object.end()) {
        error = std::string("a release has no \"") + name + "\"";
        return std::nullopt;
    }
    if (!it->is_string() || it->get_ref<const std::string&>().empty() ||
        it->get_ref<const std::string&>().size() > maxFieldLength) {
        error = std::string("a release's \"") + name + "\" is not a usable text";
        return std::nullopt;
    }
    return it->get<std::string>();
}

bool isAllowedUrl(const std::string& text)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    return !QtHttpClient::refusalFor(url).has_value();
}

std::optional<std::array<unsigned char, 32>> decodeSha256(const std::string& hex)
{
    std::array<unsigned char, 32> digest{};
    if (hex.size() != 64)
        return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = nibble(hex[2 * i]);
        const int low = nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

std::optional<Release> parseRelease(const json& object, std::string& error)
{
    static const std::set<std::string> fields = {"version",     "build",  "releaseNotesUrl",
                                                 "downloadUrl", "sha256", "signature"};
    if (!object.is_object()) {
        error = "a release is not a JSON object";
        return std::nullopt;
    }
    for (const auto& [key, value] : object.items()) {
        if (!fields.contains(key)) {
            error = "a release has the unknown field \"" + key.substr(0, 64) + "\"";
            return std::nullopt;
        }
    }
    const auto versionText = textField(object, "version", error);
    const auto build = versionText ? textField(object, "build", error) : std::nullopt;
    const auto notes = build ? textField(object, "releaseNotesUrl", error) : std::nullopt;
    const auto download = notes ? textField(object, "downloadUrl", error) : std::nullopt;
    const auto sha256Text = download ? textField(object, "sha256", error) : std::nullopt;
    const auto signatureText = sha256Text ? textField(object, "signature", error) : std::nullopt;
    if (!signatureText)
        return std::nullopt;

    const auto version = ReleaseVersion::parse(*versionText);
    if (!version) {
        error = "a release has the invalid version \"" + versionText->substr(0, 64) + "\"";
        return std::nullopt;
    }
    if (!isAllowedUrl(*notes)) {
        error = "the release notes of " + *versionText + " are not at an HTTPS address";
        return std::nullopt;
    }
    if (!isAllowedUrl(*download)) {
        error = "the download of " + *versionText + " is not at an HTTPS address";
        return std::nullopt;
    }
    const auto sha256 = decodeSha256(*sha256Text);
    if (!sha256) {
        error = "the SHA-256 of " + *versionText + " is not 64 hexadecimal digits";
        return std::nullopt;
    }
    const auto signature = decodeSignature(*signatureText);
    if (!signature) {
        error = "the signature of " + *versionText + " is not a base64 Ed25519 signature";
        return std::nullopt;
    }
    return Release{*version, *build, *notes, *download, *sha256, *signature};
}

} // namespace

ReleaseFeed::Parsed ReleaseFeed::parse(std::string_view document)
{
    const json root = json::parse(document.begin(), document.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded())
        return {std::nullopt, "The update feed is not valid JSON."};
    if (!root.is_object() || root.size() != 1 || !root.contains("releases") || !root["releases"].is_array())
        return {std::nullopt, "The update feed is not a list of releases."};
    const json& list = root["releases"];
    if (list.size() > maxReleases)
        return {std::nullopt, "The update feed lists too many releases."};
    ReleaseFeed feed;
    for (const json& entry : list) {
        std::string error;
        auto release = parseRelease(entry, error);
        if (!release)
            return {std::nullopt, "The update feed is invalid: " + error + "."};
        feed.releases.push_back(std::move(*release));
    }
    return {std::move(feed), {}};
}

std::optional<Release> ReleaseFeed::newestAfter(const ReleaseVersion& current) const
{
    std::optional<Release> newest;
    for (const Release& release : releases) {
        if (release.version.isPreRelease() && !current.isPreRelease())
            continue;
        if (release.version > current && (!newest || release.version > newest->version))
            newest = release;
    }
    return newest;
}

} // namespace quilo
