// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace quilo {

// The files this process has mapped at one moment (/proc/self/maps), so that what a part of the
// program brought in later (the windows' libraries, the TLS library of a web request) can be
// handed back once that part has finished.
class MappedFiles {
public:
    static MappedFiles now();

    // Hands the heap's free memory back to the system (malloc_trim), then asks the kernel to
    // reclaim the pages of every file mapped now that was not mapped at the snapshot. The
    // mappings stay and MADV_PAGEOUT keeps their contents: what is used again is faulted back
    // in. A kernel without MADV_PAGEOUT ignores the request.
    void giveBackWhatCameAfter() const;

    // Counts the mapped files whose path contains `part` as mapped later, so that their pages
    // are given back too: a library loaded at start that only this part of the program uses.
    void countAsLater(std::string_view part);

    const std::set<std::string>& files() const { return m_files; }

private:
    std::set<std::string> m_files;
};

} // namespace quilo
