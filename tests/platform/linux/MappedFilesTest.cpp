// SPDX-License-Identifier: GPL-3.0-or-later
// What a snapshot of the mapped files gives back: the pages of files mapped after it, and
// nothing of those mapped before.
#include "platform/linux/MappedFiles.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace quilo {
namespace {

constexpr std::size_t fileBytes = 64 * 4096;

// A file of its own, mapped and read through, so that its pages are resident in this process.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path) : m_path(path)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        std::string bytes(fileBytes, 'q');
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        m_data = ::mmap(nullptr, fileBytes, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        EXPECT_NE(m_data, MAP_FAILED);
        touch();
    }
    ~MappedFile() { ::munmap(m_data, fileBytes); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    void touch() const
    {
        volatile char sum = 0;
        for (std::size_t at = 0; at < fileBytes; at += 4096)
            sum = static_cast<char>(sum + static_cast<const char*>(m_data)[at]);
    }
    // Its resident kilobytes in this process, from /proc/self/smaps.
    long residentKiB() const
    {
        std::ifstream smaps("/proc/self/smaps");
        std::string line;
        bool inside = false;
        while (std::getline(smaps, line)) {
            if (line.find(m_path.string()) != std::string::npos)
                inside = true;
            else if (inside && line.rfind("Rss:", 0) == 0)
                return std::stol(line.substr(4));
        }
        return -1;
    }

private:
    std::filesystem::path m_path;
    void* m_data = nullptr;
};

TEST(MappedFilesTest, GivesBackOnlyTheFilesMappedAfterTheSnapshot)
{
    test::TempDir folder;
    // Pages of a memory file system are reclaimed only into swap.
    struct statfs where {};
    if (::statfs(folder.path().c_str(), &where) == 0 && where.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "the temporary folder is on tmpfs";
#ifndef MADV_PAGEOUT
    GTEST_SKIP() << "no MADV_PAGEOUT in these headers";
#endif
    MappedFile before(folder.path() / "before");
    const MappedFiles snapshot = MappedFiles::now();
    EXPECT_TRUE(snapshot.files().contains((folder.path() / "before").string()));
    MappedFile after(folder.path() / "after");
    ASSERT_GT(after.residentKiB(), 0);
    ASSERT_GT(before.residentKiB(), 0);

    snapshot.giveBackWhatCameAfter();
    EXPECT_EQ(after.residentKiB(), 0) << "the pages of the file mapped later are given back";
    EXPECT_EQ(before.residentKiB(), static_cast<long>(fileBytes / 1024)) << "what was there before is left";

    after.touch();
    EXPECT_GT(after.residentKiB(), 0) << "and come back when read again";
}

TEST(MappedFilesTest, AFileCountedAsLaterIsGivenBackToo)
{
    test::TempDir folder;
    if (struct statfs where{}; ::statfs(folder.path().c_str(), &where) == 0 && where.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "the temporary folder is on tmpfs";
    MappedFile own(folder.path() / "own-library.so");
    MappedFile shared(folder.path() / "shared-library.so");
    MappedFiles snapshot = MappedFiles::now();
    snapshot.countAsLater("/own-library.so");

    snapshot.giveBackWhatCameAfter();
    EXPECT_EQ(own.residentKiB(), 0);
    EXPECT_EQ(shared.residentKiB(), static_cast<long>(fileBytes / 1024));
}

} // namespace
} // namespace quilo
