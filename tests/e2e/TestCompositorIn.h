// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/wayland/TestCompositor.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace quilo::test {

// The test compositor with its socket in `runtimeDirectory` (quilo's XDG_RUNTIME_DIR), where
// quilo finds it by WAYLAND_DISPLAY; the test's own XDG_RUNTIME_DIR is left as it was.
inline std::unique_ptr<TestCompositor> startTestCompositorIn(const std::filesystem::path& runtimeDirectory)
{
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_RUNTIME_DIR", runtimeDirectory.c_str(), 1);
    auto compositor = std::make_unique<TestCompositor>();
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    return compositor;
}

} // namespace quilo::test
