// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/SavedRampsFile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace quilo {
namespace {

namespace fs = std::filesystem;

// Checks how saved gamma ramps are encoded, named and stored on disk. One fixed sample set of two
// CRTCs runs through the in-memory round trip and through a real save and load. The directory
// tests each work in a temporary directory and compare permission bits or expect a refusal with a
// message. One of them also changes XDG_RUNTIME_DIR for the whole process and puts it back at the
// end.
CrtcRamps sampleRamps()
{
    CrtcRamps ramps;
    // The channels differ from each other, so a mix-up of red, green and blue would break the
    // comparison; 0 and 65535 cover both ends of the range.
    GammaRamp small{{0, 30000, 65535}, {1, 2, 3}, {65535, 0, 7}};
    GammaRamp large;
    for (int i = 0; i < 4096; ++i) {
        // The largest index, 4095, gives 65520 in red, 32760 in green and 15 in blue, so no value
        // wraps in 16 bits.
        large.red.push_back(std::uint16_t(i * 16));
        large.green.push_back(std::uint16_t(i * 8));
        large.blue.push_back(std::uint16_t(65535 - i * 16));
    }
    ramps[0x3e] = small;
    ramps[0x41] = large;
    return ramps;
}

mode_t modeOf(const fs::path& p)
{
    // Zeroed first, so a failed stat gives mode 0, which matches neither 0700 nor 0600.
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits: a directory's 040700 becomes 0700.
    return st.st_mode & 07777;
}

TEST(SavedRampsFile, EncodingRoundTripsAndRejectsAnythingIncomplete)
{
    const CrtcRamps ramps = sampleRamps();
    const std::string data = SavedRampsFile::encode(ramps);
    EXPECT_EQ(SavedRampsFile::decode(data), ramps);
    // No ramps at all is valid data and decodes to an empty map, not to a rejection.
    EXPECT_EQ(SavedRampsFile::decode(SavedRampsFile::encode({})), CrtcRamps{});

    std::string hugeCount = data;
    // Overwrites the two bytes right after the four-byte format tag.
    hugeCount[4] = '\xff';
    hugeCount[5] = '\xff';
    std::string zeroSize = SavedRampsFile::encode({{1, GammaRamp{}}});
    const std::string bad[] = {
        "",
        "QGR2" + data.substr(4),         // another format
        data.substr(0, data.size() - 1), // truncated
        data + "x",                      // trailing bytes
        hugeCount,                       // a count no file has
        zeroSize,                        // a CRTC without entries
    };
    for (const auto& b : bad)
        EXPECT_FALSE(SavedRampsFile::decode(b).has_value()) << b.size() << " bytes";
}

TEST(SavedRampsFile, NamesOneFilePerServer)
{
    EXPECT_EQ(SavedRampsFile::fileNameFor(":0"), "gamma-_0.ramps");
    // The screen number is dropped, since both names reach the same server.
    EXPECT_EQ(SavedRampsFile::fileNameFor(":1.0"), SavedRampsFile::fileNameFor(":1"));
    EXPECT_NE(SavedRampsFile::fileNameFor(":1"), SavedRampsFile::fileNameFor(":10"));
    // Nothing in a display name can leave the directory.
    EXPECT_EQ(SavedRampsFile::fileNameFor("../../etc/x:3").find('/'), std::string::npos);
}

TEST(SavedRampsFile, LivesInAPrivateDirectoryAsAPrivateFile)
{
    test::TempDir runtime;
    std::string problem;
    const auto file = SavedRampsFile::forDisplay(":7", runtime.path(), problem);
    ASSERT_TRUE(file) << problem;
    EXPECT_EQ(file->path().parent_path(), runtime.path() / "quilo");
    EXPECT_EQ(modeOf(runtime.path() / "quilo"), 0700u);

    ASSERT_TRUE(file->save(sampleRamps()));
    EXPECT_EQ(modeOf(file->path()), 0600u);
    EXPECT_EQ(file->load(), sampleRamps());
    // Nothing but the file itself is left behind by the atomic replacement.
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime.path() / "quilo"), fs::directory_iterator()), 1);

    file->remove();
    EXPECT_FALSE(file->load().has_value());
}

TEST(SavedRampsFile, AnExistingLaxDirectoryIsMadePrivate)
{
    test::TempDir runtime;
    // The chmod that follows sets exactly 0755, whatever the umask made of the new directory.
    fs::create_directory(runtime.path() / "quilo");
    ::chmod((runtime.path() / "quilo").c_str(), 0755);
    std::string problem;
    ASSERT_TRUE(SavedRampsFile::forDisplay(":7", runtime.path(), problem)) << problem;
    EXPECT_EQ(modeOf(runtime.path() / "quilo"), 0700u);
}

TEST(SavedRampsFile, AnUnusableRuntimeDirectoryIsReportedNotUsed)
{
    test::TempDir root;
    std::string problem;
    // Missing.
    EXPECT_FALSE(SavedRampsFile::forDisplay(":7", root.path() / "missing", problem));
    EXPECT_FALSE(problem.empty());
    // A file where the directory should be.
    std::ofstream(root.path() / "plain") << "x";
    // Cleared before each attempt, so a message found afterwards must come from that attempt.
    problem.clear();
    EXPECT_FALSE(SavedRampsFile::forDisplay(":7", root.path() / "plain", problem));
    EXPECT_FALSE(problem.empty());
    // A link planted in place of the private directory.
    fs::create_directory(root.path() / "elsewhere");
    fs::create_directory(root.path() / "runtime");
    // The link leads to a real directory, so code that simply followed it would find nothing
    // wrong.
    fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "runtime" / "quilo");
    problem.clear();
    EXPECT_FALSE(SavedRampsFile::forDisplay(":7", root.path() / "runtime", problem));
    EXPECT_FALSE(problem.empty());
    // Unset.
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    problem.clear();
    EXPECT_FALSE(SavedRampsFile::forDisplay(":7", {}, problem));
    EXPECT_FALSE(problem.empty());
    // The value was copied into a string because unsetenv may invalidate getenv's pointer. A
    // variable that was unset or empty before stays unset.
    if (!saved.empty())
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

} // namespace
} // namespace quilo
