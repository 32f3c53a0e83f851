// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace quilo {

// What the update window shows.
struct UpdatePromptState {
    enum class Kind {
        checking,         // a check the user asked for is running
        available,        // `version` (`build`) is newer; `releaseNotesUrl`; the user may download it
        upToDate,         // `version` is the running one and nothing newer exists
        failed,           // the check failed; `message` says why
        downloadFailed,   // the download failed and nothing was kept; `message` says why
        downloading,      // `version` is being fetched; `progress` 0…1, or -1 while unknown
        downloaded,       // `version` was verified and saved at `message` (a path)
        fromDistribution, // this build gets its updates from the distribution's packages
    };
    Kind kind = Kind::checking;
    std::string version{};
    std::string build{};
    std::string releaseNotesUrl{};
    std::string message{};
    double progress = -1;
    friend bool operator==(const UpdatePromptState&, const UpdatePromptState&) = default;
};

// The small window of a check the user asked for: its progress and its result. The updater
// decides what it shows; the window only shows it and hands the user's Download back.
class UpdatePrompt {
public:
    virtual ~UpdatePrompt() = default;

    // Opens the window (or brings it to the front) showing `state`.
    virtual void present(const UpdatePromptState& state) = 0;
    // Shows `state` in the window if it is open; a closed window stays closed.
    virtual void refresh(const UpdatePromptState& state) = 0;
    virtual bool isOpen() const = 0;
    // What the window's Download button does.
    virtual void setDownloadAction(std::function<void()> action) = 0;
};

} // namespace quilo
