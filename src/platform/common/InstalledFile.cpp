// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/InstalledFile.h"

#include <unistd.h>

#include <filesystem>

namespace quilo {

std::string installedFile(const std::string& programDirectory, std::initializer_list<const char*> candidates,
                          bool executable)
{
    namespace fs = std::filesystem;
    for (const char* relative : candidates) {
        std::error_code error;
        const fs::path candidate =
            fs::absolute(fs::path(programDirectory) / relative, error).lexically_normal();
        if (error || !fs::is_regular_file(candidate, error))
            continue;
        if (executable && ::access(candidate.c_str(), X_OK) != 0)
            continue;
        return candidate.string();
    }
    return {};
}

} // namespace quilo
