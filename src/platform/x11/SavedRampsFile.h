// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/common/GammaRamp.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quilo {

// The calibration ramps of every CRTC, by CRTC id.
using CrtcRamps = std::map<std::uint32_t, GammaRamp>;

// The file that keeps the calibration ramps while Quilo runs, so that the guardian can put them
// back if Quilo dies, and the next start can tell the calibration from the dimmed ramps it
// finds on screen. It lives in `$XDG_RUNTIME_DIR/quilo/` (directory 0700, file 0600), one per
// X display, and is replaced atomically so a reader never sees half a file.
class SavedRampsFile {
public:
    explicit SavedRampsFile(std::filesystem::path path) : m_path(std::move(path)) {}

    // The file for `displayName` under `runtimeDirectory` (empty: $XDG_RUNTIME_DIR), creating
    // the private `quilo` directory when needed. None, with the reason in `problem`, when the
    // runtime directory is missing, not a directory of this user, or not writable.
    static std::optional<SavedRampsFile> forDisplay(const std::string& displayName,
                                                    const std::filesystem::path& runtimeDirectory,
                                                    std::string& problem);
    // "gamma-<display>.ramps", the display's screen number dropped (":1.0" and ":1" are one server).
    static std::string fileNameFor(std::string_view displayName);

    const std::filesystem::path& path() const { return m_path; }

    // Replaces the file with `ramps`; false when it cannot be written.
    bool save(const CrtcRamps& ramps) const;
    // The saved ramps; none when there is no file or it is not a complete, valid one.
    std::optional<CrtcRamps> load() const;
    void remove() const;

    static std::string encode(const CrtcRamps& ramps);
    static std::optional<CrtcRamps> decode(std::string_view data);

private:
    std::filesystem::path m_path;
};

} // namespace quilo
