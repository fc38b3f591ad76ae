// The one atomic file write: a failed write, above all a full disk, leaves
// the old file whole; the mode of a replaced file is kept; no temporary file
// is left behind.
#include "base/AtomicFile.h"

#include "base/CPrivateProfile.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// While set, renameat2 answers any flag as a file system without
// RENAME_NOREPLACE does (EINVAL): the fallbacks of the moves run here on
// any file system.
std::atomic<bool> g_renameFlagsUnsupported{false};

extern "C" int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                         unsigned flags) noexcept
{
    if (flags != 0 && g_renameFlagsUnsupported) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, oldFolder, oldPath, newFolder, newPath, flags));
}

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

size_t EntryCount(const std::string& folder)
{
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zuq_atomic_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = tmpl;
    }
    void TearDown() override
    {
        if (m_mounted)
            umount(m_mount.c_str());
        fs::remove_all(m_folder);
    }
    // A 64 KiB tmpfs inside the test folder; false where mounting is not allowed.
    bool MountTinyDisk()
    {
        m_mount = m_folder + "/disk";
        fs::create_directory(m_mount);
        m_mounted = mount("tmpfs", m_mount.c_str(), "tmpfs", 0, "size=64k") == 0;
        return m_mounted;
    }

    std::string m_folder;
    std::string m_mount;
    bool m_mounted = false;
};

TEST_F(AtomicFileTest, ReplacesWholeAndKeepsTheModeOfTheReplacedFile)
{
    const std::string path = m_folder + "/ZuqClient.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    EXPECT_EQ(ModeOf(path), 0644u);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "second, longer"));
    EXPECT_EQ(ReadAll(path), "second, longer");
    EXPECT_EQ(ModeOf(path), 0640u);
    // A file that must stay private is written with its own mode.
    AtomicWriteOptions secret;
    secret.newFileMode = 0600;
    secret.keepExistingMode = false;
    ASSERT_TRUE(WriteFileAtomically(path, "third", secret));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(EntryCount(m_folder), 1u);
}

// A name of the file system's full 255 bytes, in Chinese with spaces, is
// written (and replaced) whole: its temporary name fits beside it.
TEST_F(AtomicFileTest, ANameOfTheFullLengthIsWritten)
{
    std::string name = "终端 参数 ";
    while (name.size() + 3 <= 255 - 4)
        name += "导";
    name += std::string(255 - 4 - name.size(), ' ') + ".808";
    ASSERT_EQ(name.size(), 255u);
    const std::string path = m_folder + "/" + name;
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    ASSERT_TRUE(WriteFileAtomically(path, "second"));
    EXPECT_EQ(ReadAll(path), "second");
    EXPECT_EQ(EntryCount(m_folder), 1u);
}

TEST_F(AtomicFileTest, CreateOnlyNeverReplacesAnExistingFile)
{
    const std::string path = m_folder + "/template.ini";
    AtomicWriteOptions once;
    once.createOnly = true;
    ASSERT_TRUE(WriteFileAtomically(path, "template", once));
    EXPECT_TRUE(WriteFileAtomically(path, "another template", once));
    EXPECT_EQ(ReadAll(path), "template");
    EXPECT_EQ(EntryCount(m_folder), 1u);
}

TEST_F(AtomicFileTest, FailuresLeaveThePathAsItWas)
{
    EXPECT_FALSE(WriteFileAtomically("", "x"));
    EXPECT_FALSE(WriteFileAtomically(m_folder + "/missing/folder/file", "x"));
    EXPECT_FALSE(fs::exists(m_folder + "/missing"));
    // The path is a folder: the rename fails and the folder stays.
    fs::create_directory(m_folder + "/taken");
    EXPECT_FALSE(WriteFileAtomically(m_folder + "/taken", "x"));
    EXPECT_TRUE(fs::is_directory(m_folder + "/taken"));
    EXPECT_EQ(EntryCount(m_folder), 1u);
}

// The disk fills up in the middle of the new file: the old file keeps its
// bytes and mode, and the partial temporary file is gone. A real tiny disk
// where the machine lets the test mount one; a file-size limit (the same
// short write) everywhere.
TEST_F(AtomicFileTest, KeepsTheOldFileWhenTheDiskIsFull)
{
    const std::string big(256 * 1024, 'x');
    if (MountTinyDisk()) {
        const std::string path = m_mount + "/ZuqClient.ini";
        ASSERT_TRUE(WriteFileAtomically(path, "[LOGIN]\r\nuser=admin\r\n"));
        ASSERT_EQ(chmod(path.c_str(), 0604), 0);
        EXPECT_FALSE(WriteFileAtomically(path, big));
        EXPECT_EQ(ReadAll(path), "[LOGIN]\r\nuser=admin\r\n");
        EXPECT_EQ(ModeOf(path), 0604u);
        EXPECT_EQ(EntryCount(m_mount), 1u);
        // Through the settings store as well.
        CPrivateProfile profile;
        profile.Load(path);
        ASSERT_TRUE(profile.Set("LOGIN", "note", big));
        EXPECT_FALSE(profile.Save(path));
        EXPECT_EQ(ReadAll(path), "[LOGIN]\r\nuser=admin\r\n");
        EXPECT_EQ(EntryCount(m_mount), 1u);
    }

    const std::string path = m_folder + "/Debug.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "[DEBUG]\r\nlevel=1\r\n"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const size_t entries = EntryCount(m_folder);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteFileAtomically(path, big);
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(path), "[DEBUG]\r\nlevel=1\r\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(EntryCount(m_folder), entries);
}

// A move without replacing, whether the file system refuses in one step or
// not: a file of the new name, there before or appearing, is never
// replaced; the moved file is whole under its new name only.
TEST_F(AtomicFileTest, RenameNoReplaceNeverReplacesAFile)
{
    for (const bool unsupported : {false, true}) {
        SCOPED_TRACE(unsupported ? "no RENAME_NOREPLACE" : "RENAME_NOREPLACE");
        g_renameFlagsUnsupported = unsupported;
        const std::string from = m_folder + "/closing.tmp";
        const std::string to = m_folder + "/CH01.zrec";
        std::ofstream(from, std::ios::binary) << "recording";
        std::ofstream(to, std::ios::binary) << "the file that was there";
        errno = 0;
        EXPECT_FALSE(RenameNoReplace(from.c_str(), to.c_str()));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(ReadAll(to), "the file that was there");
        EXPECT_EQ(ReadAll(from), "recording");

        ASSERT_EQ(unlink(to.c_str()), 0);
        EXPECT_TRUE(RenameNoReplace(from.c_str(), to.c_str()));
        EXPECT_EQ(ReadAll(to), "recording");
        EXPECT_FALSE(fs::exists(from));
        struct stat st {};
        ASSERT_EQ(stat(to.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);

        // A folder moves in one step only; without it the move is refused
        // (no hard link of a folder), never done by a look and a rename.
        const std::string folder = m_folder + "/carry", placed = m_folder + "/placed";
        fs::create_directory(folder);
        EXPECT_EQ(RenameNoReplace(folder.c_str(), placed.c_str()), !unsupported);
        EXPECT_NE(fs::exists(folder), fs::exists(placed));
        fs::remove_all(folder);
        fs::remove_all(placed);
        ASSERT_EQ(unlink(to.c_str()), 0);
    }
    g_renameFlagsUnsupported = false;
}

} // namespace
