// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/MappedFiles.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace quilo {

namespace {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string file;
};

// This process's mappings of files: a path and an inode (not the heap, stacks or anonymous
// memory).
std::vector<Mapping> fileMappings()
{
    std::vector<Mapping> mappings;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, file;
        if (!(fields >> range >> perms >> offset >> device >> inode) || inode == "0")
            continue;
        std::getline(fields >> std::ws, file);
        const auto dash = range.find('-');
        if (file.empty() || file.front() != '/' || dash == std::string::npos)
            continue;
        mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                            std::stoull(range.substr(dash + 1), nullptr, 16), std::move(file)});
    }
    return mappings;
}

} // namespace

MappedFiles MappedFiles::now()
{
    MappedFiles snapshot;
    for (Mapping& mapping : fileMappings())
        snapshot.m_files.insert(std::move(mapping.file));
    return snapshot;
}

void MappedFiles::countAsLater(std::string_view part)
{
    std::erase_if(m_files, [part](const std::string& file) { return file.find(part) != std::string::npos; });
}

void MappedFiles::giveBackWhatCameAfter() const
{
    ::malloc_trim(0);
#ifdef MADV_PAGEOUT
    for (const Mapping& mapping : fileMappings()) {
        if (!m_files.contains(mapping.file))
            ::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_PAGEOUT);
    }
#endif
}

} // namespace quilo
