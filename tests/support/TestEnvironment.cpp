// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace quilo::test {
namespace {

std::filesystem::path makeTempDir(const char* prefix)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

} // namespace

PrivateHome::PrivateHome() : m_root(makeTempDir("quilo-test-home-"))
{
    for (const char* sub : {"config", "data", "cache", "runtime"})
        std::filesystem::create_directories(m_root / sub);
    std::filesystem::permissions(m_root / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
}

PrivateHome::~PrivateHome()
{
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

TempDir::TempDir() : m_path(makeTempDir("quilo-test-")) {}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz)
{
    if (const char* old = std::getenv("TZ")) {
        m_previous = old;
        m_hadPrevious = true;
    }
    setenv("TZ", tz.c_str(), 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_hadPrevious)
        setenv("TZ", m_previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace quilo::test
