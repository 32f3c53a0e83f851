// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/ReleaseKey.h"
#include "platform/linux/ReleaseVersion.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilo {

// One release offered by the update feed.
struct Release {
    ReleaseVersion version;
    std::string build;
    std::string releaseNotesUrl;
    std::string downloadUrl;
    std::array<unsigned char, 32> sha256{};
    Ed25519Signature signature{}; // of the downloaded file's bytes, by the release key
};

// The update feed: a JSON document
//
//   {"releases": [{"version": "1.10.0", "build": "112",
//                  "releaseNotesUrl": "https://…", "downloadUrl": "https://…/quilo_1.10.0_amd64.deb",
//                  "sha256": "<64 hex digits>", "signature": "<base64 of 64 bytes>"}, …]}
//
// with exactly these fields (a missing or an unknown one makes the whole feed invalid, so a feed
// written for another format is never half understood). Both addresses must be HTTPS (plain
// HTTP only to a loopback address). The document's own bytes are signed by the release key;
// the signature is checked before the document is read.
struct ReleaseFeed {
    std::vector<Release> releases;

    static constexpr std::size_t maxReleases = 1000;

    // The releases, or why the document is not a valid feed (`error` set, no releases).
    struct Parsed;
    static Parsed parse(std::string_view document);

    // The newest release after `current`: a pre-release is offered only to a running
    // pre-release. None when there is nothing newer.
    std::optional<Release> newestAfter(const ReleaseVersion& current) const;
};

struct ReleaseFeed::Parsed {
    std::optional<ReleaseFeed> feed;
    std::string error;
};

} // namespace quilo
