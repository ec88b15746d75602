/*
 * Runs the Linux file layer against real files and holds its results and its Windows-style error
 * codes to expected values. The fixture tests work in a sandbox directory and mostly open files
 * through a handle wrapper that takes access, share and disposition numbers, then pass its
 * descriptor to the Linux_ functions. A failed call shows in the return value, and
 * Linux_GetLastError must be read right after it, because the code follows errno unless one was
 * set explicitly. Many tests walk a table of cases, so a new rule is often just a new row. Tests
 * that change the time zone or working directory put it back, and the one that lowers the file
 * size limit does so in a child process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Components/File/LinuxFileIO.h"
#include "Components/File/LinuxFileUtils.h"
#include "tests/Components_File/support/FileHandle.h"
#include "tests/Components_File/support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

// These are bit sets: RW is R | W, and ShareAll holds the read bit 1, the write bit 2 and the
// delete bit 4.
constexpr unsigned int R = 0x01, W = 0x02, RW = 0x03, ShareAll = 0x07;
constexpr time_t LeapDay = 1709211909;  // 2024-02-29 13:05:09 UTC, a Thursday

// Drops the file type and keeps the permission, set-id and sticky bits. A path that cannot be
// examined gives 0, the same as a file with mode 0000, so check existence separately where that
// matters. Symbolic links are followed.
mode_t modeOf(std::string const& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Sets access and modification time to the same whole second. The ASSERT needs a void function and
// returns from this helper alone; the calling test carries on after a failure here.
void setTimes(std::string const& path, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// GoogleTest builds a new fixture object for each test, so a file made in one test is not seen
// through the box of another.
class FileLayerTest : public ::testing::Test {
protected:
    Sandbox box;
};

TEST(WinErrorTest, ErrnoMapsToWindowsCodes)
{
    struct Case {
        int error;
        unsigned int code;
    };
    // Several errno values share one Windows code, so the mapping cannot be reversed: EACCES,
    // EPERM, EINVAL and ENOTEMPTY all read back as 5. Later tests rely on these numbers, for
    // example 183 for a name that exists and 2 for one that does not.
    Case const cases[] = {
        {ENOENT, 2},   {EINTR, 31},    {EIO, 31},     {ENXIO, 31},         {EBADF, 6},   {ESPIPE, 6},
        {EPIPE, 6},    {ENOMEM, 14},   {EFAULT, 487}, {EEXIST, 183},       {ENODEV, 21}, {ENOTDIR, 161},
        {EISDIR, 29},  {ENFILE, 4},    {EMFILE, 4},   {ENOSPC, 112},       {EAGAIN, 33}, {ELOOP, 1142},
        {ENAMETOOLONG, 111}, {ENOSYS, 15}, {EACCES, 5}, {EPERM, 5},        {EINVAL, 5},  {ENOTEMPTY, 5},
    };
    for (Case const& c : cases) {
        // errno is set directly before the query, since a library call in between could overwrite
        // it.
        errno = c.error;
        EXPECT_EQ(Linux_GetLastError(), c.code) << "errno " << c.error;
    }
    // An explicit code wins once, then errno speaks again.
    Linux_SetWinError(32);
    // The pending 32 hides this ENOENT from the first query. That query uses the code up, so the
    // second one translates errno and gives 2.
    errno = ENOENT;
    EXPECT_EQ(Linux_GetLastError(), 32u);
    EXPECT_EQ(Linux_GetLastError(), 2u);
    errno = ENOSPC;
    // Takes the code from errno at this moment: ENOSPC becomes 112 and stays 112 although errno is
    // cleared before the query.
    Linux_SetLinuxError();
    errno = 0;
    EXPECT_EQ(Linux_GetLastError(), 112u);
}

TEST_F(FileLayerTest, DispositionsCreateTruncateOrOpenExistingFiles)
{
    enum class Entry { Missing, File, DanglingLink, LinkToFile };
    struct Case {
        Entry entry;
        unsigned int access, disposition;
        unsigned int error;                  // 0: the open succeeds
        std::optional<std::string> content;  // of the file behind the name afterwards
    };
    // The rows spell out the dispositions. 1 creates and fails with 183 if the name exists, 2
    // creates or truncates, 4 opens only what exists, 8 opens or creates without truncating, and
    // 16 truncates but fails with 2 if the file is missing.
    Case const cases[] = {
        {Entry::File, W, 2, 0, ""},  // create always truncates an existing file
        {Entry::Missing, W, 2, 0, ""},
        {Entry::File, RW, 1, 183, "old"},
        {Entry::Missing, RW, 1, 0, ""},
        {Entry::File, R, 4, 0, "old"},
        {Entry::Missing, R, 4, 2, std::nullopt},
        {Entry::Missing, R, 8, 0, ""},
        {Entry::File, R, 8, 0, "old"},
        {Entry::File, W, 16, 0, ""},
        {Entry::Missing, W, 16, 2, std::nullopt},
        // A link to an existing file opens that file, like any open.
        {Entry::LinkToFile, W, 8, 0, "old"},
        {Entry::LinkToFile, W, 2, 0, ""},
        // No file is ever created through a link: a dangling one stands in the way.
        {Entry::DanglingLink, W, 2, 183, std::nullopt},
        {Entry::DanglingLink, W, 8, 183, std::nullopt},
        {Entry::DanglingLink, W, 1, 183, std::nullopt},
    };
    int number = 0;
    for (Case const& c : cases) {
        // A directory of its own for each row keeps a file or link left by one row from changing
        // the starting state of the next.
        std::string dir = "case" + std::to_string(number++);
        box.makeDirectory(dir);
        std::string name = box.at(dir + "/name");
        std::string target = box.at(dir + "/target");
        if (c.entry == Entry::File)
            box.writeFile(dir + "/name", "old");
        if (c.entry == Entry::LinkToFile)
            box.writeFile(dir + "/target", "old");
        // A symbolic link can be made without its target. For DanglingLink nothing wrote the
        // target above, so the link leads nowhere.
        if (c.entry == Entry::DanglingLink || c.entry == Entry::LinkToFile)
            fs::create_symlink(target, name);
        FileHandle handle(name, c.access, ShareAll, c.disposition);
        // Success is folded into code 0, so one comparison covers both outcomes and a wrong
        // refusal prints its code.
        EXPECT_EQ(handle.ok() ? 0u : handle.error(), c.error) << dir;
        // For links the file to inspect is the target. With a dangling link, finding no content
        // there proves that the open did not create the target.
        std::string behind = c.entry == Entry::DanglingLink || c.entry == Entry::LinkToFile ? dir + "/target" : dir + "/name";
        EXPECT_EQ(box.exists(behind) ? std::optional<std::string>(box.readFile(behind)) : std::nullopt, c.content)
            << dir;
        // Only the owner's read and write bits are compared, because the umask may clear bits for
        // the group and others.
        if (handle.ok() && c.entry == Entry::Missing) {
            EXPECT_EQ(modeOf(name) & 0600, 0600u);
        }
    }
}

TEST_F(FileLayerTest, DirectoryOpenedForReadAndWriteIsOpenedReadOnly)
{
    box.makeDirectory("dir");
    // Linux refuses to open a directory for writing, so asking for read and write can succeed only
    // if the write part is dropped.
    FileHandle handle(box.at("dir"), RW, ShareAll, 4);
    ASSERT_TRUE(handle.ok());
    EXPECT_EQ(fcntl(handle.fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
    // With this flag the descriptor is closed on exec and does not leak into a program started
    // later.
    EXPECT_NE(fcntl(handle.fd(), F_GETFD) & FD_CLOEXEC, 0);
    FileHandle writeOnly(box.at("dir"), W, ShareAll, 4);
    EXPECT_FALSE(writeOnly.ok());
    // 29 is the code that EISDIR maps to. Without the read bit there is nothing to fall back to,
    // so the open fails.
    EXPECT_EQ(writeOnly.error(), 29u);
}

TEST_F(FileLayerTest, ShareModesOfOpenHandlesRefuseConflictingOpens)
{
    box.writeFile("f", "data");
    std::string path = box.at("f");
    {
        // Share mode 0 lets no one else read or write while this handle lives. The next open is
        // refused although it shares everything itself, because the earlier handle's terms count
        // too.
        FileHandle first(path, W, 0, 4);
        ASSERT_TRUE(first.ok());
        FileHandle second(path, R, ShareAll, 4);
        EXPECT_FALSE(second.ok());
        EXPECT_EQ(second.error(), 32u);
        // An open that is refused changes nothing, even one that would truncate.
        FileHandle truncating(path, W, ShareAll, 2);
        EXPECT_EQ(truncating.error(), 32u);
        EXPECT_EQ(box.readFile("f"), "data");
        // Access 0 asks for neither reading nor writing, so it conflicts with nothing, even while
        // the first handle shares nothing.
        FileHandle noAccess(path, 0, 0, 4);
        EXPECT_TRUE(noAccess.ok());
    }
    // The delete bit of the share mode makes no difference.
    for (unsigned int share : {0x01u, 0x05u}) {
        // Both share values grant reading but not writing. A writer therefore clashes with this
        // handle, while a second reader with the same terms gets in.
        FileHandle first(path, R, share, 4);
        ASSERT_TRUE(first.ok());
        EXPECT_FALSE(FileHandle(path, W, ShareAll, 4).ok());
        EXPECT_TRUE(FileHandle(path, R, share, 4).ok());
    }
    // A handle that shares nothing can open here only if the share records of all the handles
    // above ended with them.
    FileHandle afterwards(path, RW, 0, 4);
    EXPECT_TRUE(afterwards.ok());
}

TEST_F(FileLayerTest, DescriptorsNotOpenedHereAreRefusedAndLeftAlone)
{
    box.writeFile("own", "0123456789");
    // Opened with the system call, so the layer has no record of it. The offset of 4 set below is
    // a marker that would show a stray read, write or seek.
    int own = open(box.at("own").c_str(), O_RDWR);
    ASSERT_GE(own, 0);
    ASSERT_EQ(lseek(own, 4, SEEK_SET), 4);
    FileHandle closed(box.at("own"), R, ShareAll, 4);
    // The number is saved before the close, so the loop can try a descriptor that the layer once
    // handed out and no longer owns.
    int stale = closed.fd();
    closed.close();

    std::vector<unsigned char> buffer;
    uint32_t links = 0;
    uint64_t index = 0;
    // Each entry turns its function's own success convention, such as 0, a count or true, into a
    // plain bool, so one loop can expect false from them all.
    std::pair<char const*, std::function<bool(int)>> const operations[] = {
        {"close", [](int fd) { return Linux_Close(fd) == 0; }},
        {"read", [&](int fd) { return Linux_Read(fd, buffer, 4) >= 0; }},
        {"write", [](int fd) { return Linux_Write(fd, reinterpret_cast<unsigned char const*>("xx"), 2) >= 0; }},
        {"seek", [](int fd) { return Linux_Seek(fd, 0, 0) >= 0; }},
        {"size", [](int fd) { return Linux_GetFileSize(fd) >= 0; }},
        {"info", [&](int fd) { return Linux_GetFileInfo(fd, nullptr, links, index); }},
        {"eof", [](int fd) { return Linux_SetEOF(fd); }},
        {"lock", [](int fd) { return Linux_LockFile(fd, 0, 1); }},
        {"unlock", [](int fd) { return Linux_UnLockFile(fd, 0, 1); }},
        {"type", [](int fd) { return Linux_GetFileType(fd) != 0; }},
    };
    for (int fd : {own, stale, -1, INT_MAX}) {
        for (auto const& [name, operation] : operations) {
            EXPECT_FALSE(operation(fd)) << name << " on " << fd;
            // 6 is the code for EBADF. It is checked per operation and descriptor, so an operation
            // that fails for another reason is caught as well.
            EXPECT_EQ(Linux_GetLastError(), 6u) << name << " on " << fd;
        }
    }
    // The descriptor is still open, in place and whole.
    EXPECT_NE(fcntl(own, F_GETFD), -1);
    // A write that slipped through would have put "xx" at offsets 4 and 5 and moved the position
    // to 6; an SetEOF at 4 would have cut the file to "0123".
    EXPECT_EQ(lseek(own, 0, SEEK_CUR), 4);
    EXPECT_EQ(box.readFile("own"), "0123456789");
    // The system's close is needed, as the layer's own Linux_Close refuses this descriptor.
    close(own);
    // Closing descriptor 0 that was never a handle counts as done and leaves it open.
    int standardInput = fcntl(0, F_GETFD);
    EXPECT_EQ(Linux_Close(0), 0);
    EXPECT_EQ(fcntl(0, F_GETFD), standardInput);
}

TEST_F(FileLayerTest, LocksOfOneHandleKeepOthersFromTheRange)
{
    box.writeFile("f", std::string(200, 'a'));
    std::string path = box.at("f");
    FileHandle a(path, RW, ShareAll, 4), b(path, RW, ShareAll, 4);
    ASSERT_TRUE(a.ok() && b.ok());
    // The arguments are offset and length, so just byte 105 is locked. The request by b below
    // covers 105 to 114, overlaps it and fails with 33.
    ASSERT_TRUE(Linux_LockFile(a.fd(), 105, 1));
    EXPECT_FALSE(Linux_LockFile(b.fd(), 105, 10));
    EXPECT_EQ(Linux_GetLastError(), 33u);

    std::vector<unsigned char> buffer;
    ASSERT_EQ(Linux_Seek(b.fd(), 100, 0), 100);
    // The range 100 to 109 contains the locked byte. The whole read is refused instead of
    // returning the five free bytes before it, and the write below changes no byte either.
    EXPECT_EQ(Linux_Read(b.fd(), buffer, 10), -1);
    EXPECT_EQ(Linux_GetLastError(), 33u);
    EXPECT_EQ(Linux_Write(b.fd(), reinterpret_cast<unsigned char const*>("bbbbbbbbbb"), 10), -1);
    EXPECT_EQ(Linux_GetLastError(), 33u);
    EXPECT_EQ(box.readFile("f"), std::string(200, 'a'));
    EXPECT_EQ(Linux_Read(b.fd(), buffer, 5), 5);  // 100 to 104 stops short of the lock

    ASSERT_EQ(Linux_Seek(a.fd(), 100, 0), 100);
    // A handle's own lock does not hinder it. The string comparison that follows also needs the
    // buffer to be sized to exactly the bytes read.
    EXPECT_EQ(Linux_Read(a.fd(), buffer, 10), 10);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(10, 'a'));

    // An unlock must name the same range as the lock: length 2 does not match the lock of length
    // 1. The right range from the wrong handle, tried next, fails with the same 158.
    EXPECT_FALSE(Linux_UnLockFile(a.fd(), 105, 2));
    EXPECT_EQ(Linux_GetLastError(), 158u);
    EXPECT_FALSE(Linux_UnLockFile(b.fd(), 105, 1));
    EXPECT_EQ(Linux_GetLastError(), 158u);
    // This second lock is never released by hand, so b can lock 150 to 159 at the end only if
    // closing a dropped it.
    EXPECT_TRUE(Linux_LockFile(a.fd(), 150, 10));
    a.close();
    // The closed handle's locks went with it.
    ASSERT_EQ(Linux_Seek(b.fd(), 100, 0), 100);
    EXPECT_EQ(Linux_Write(b.fd(), reinterpret_cast<unsigned char const*>("bbbbbbbbbb"), 10), 10);
    EXPECT_TRUE(Linux_LockFile(b.fd(), 150, 10));
}

TEST_F(FileLayerTest, SetEOFMakesTheCurrentPositionTheEnd)
{
    struct Case {
        int64_t position;
        std::string content;
    };
    // Position 10 is the old end and changes nothing, 4 cuts, and 20 extends the file, with the
    // ten new bytes reading as zero.
    Case const cases[] = {
        {10, "0123456789"},
        {0, ""},
        {4, "0123"},
        {20, std::string("0123456789") + std::string(10, '\0')},
    };
    for (Case const& c : cases) {
        box.writeFile("f", "0123456789");
        FileHandle handle(box.at("f"), RW, ShareAll, 4);
        ASSERT_EQ(Linux_Seek(handle.fd(), c.position, 0), c.position);
        EXPECT_TRUE(Linux_SetEOF(handle.fd()));
        // A seek by 0 from origin 1 reports the position without moving it, which shows that
        // setting the end leaves the position alone.
        EXPECT_EQ(Linux_Seek(handle.fd(), 0, 1), c.position);
        EXPECT_EQ(box.readFile("f"), c.content) << c.position;
    }
    // A handle that may not write cannot move the end, and says so.
    box.writeFile("f", "0123456789");
    FileHandle reader(box.at("f"), R, ShareAll, 4);
    ASSERT_EQ(Linux_Seek(reader.fd(), 3, 0), 3);
    // The handle has read access alone, so the end must not move, and the position must stay at 3
    // after the refusal.
    EXPECT_FALSE(Linux_SetEOF(reader.fd()));
    EXPECT_EQ(box.readFile("f"), "0123456789");
    EXPECT_EQ(Linux_Seek(reader.fd(), 0, 1), 3);
}

TEST_F(FileLayerTest, SeekSizeInfoAndTypeOfHandles)
{
    box.writeFile("big", "");
    // Gives a size beyond 32 bits without writing data. A size cut to 32 bits would read
    // 5000000000 - 4294967296 = 705032704.
    ASSERT_EQ(truncate(box.at("big").c_str(), 5000000000LL), 0);
    FileHandle handle(box.at("big"), R, ShareAll, 4);
    EXPECT_EQ(Linux_GetFileSize(handle.fd()), 5000000000LL);
    // Origin 2 counts from the end, giving 4999999990. The next seek adds 5 from there through
    // origin 1, giving 4999999995, so the order of these two lines matters.
    EXPECT_EQ(Linux_Seek(handle.fd(), -10, 2), 5000000000LL - 10);
    EXPECT_EQ(Linux_Seek(handle.fd(), 5, 1), 5000000000LL - 5);
    // Linux's own lseek knows 3 as SEEK_DATA, but the layer accepts just the origins start,
    // current and end.
    EXPECT_EQ(Linux_Seek(handle.fd(), 0, 3), -1);
    EXPECT_EQ(Linux_Seek(handle.fd(), -1, 0), -1);
    RDFILE_ATTRIBUTE_DATA attributes;
    uint32_t links = 0;
    uint64_t index = 0;
    ASSERT_TRUE(Linux_GetFileInfo(handle.fd(), &attributes, links, index));
    EXPECT_EQ(attributes.size, 5000000000LL);
    EXPECT_EQ(links, 1u);
    struct stat status;
    stat(box.at("big").c_str(), &status);
    // The file index is the inode number, so two names of one file share it.
    EXPECT_EQ(index, status.st_ino);
    ASSERT_EQ(link(box.at("big").c_str(), box.at("second").c_str()), 0);
    // The attribute record may be null when just the link count and index are wanted. The open
    // handle sees the new hard link at once.
    ASSERT_TRUE(Linux_GetFileInfo(handle.fd(), nullptr, links, index));
    EXPECT_EQ(links, 2u);
    EXPECT_EQ(Linux_GetFileType(handle.fd()), 1);
}

TEST(FileAttributesTest, AttributesFollowTheUsersAccess)
{
    struct Case {
        mode_t mode;
        bool otherOwner;
        uint32_t attributes;
    };
    uid_t me = getuid();
    // The attribute bits add up: 0x01 when the user cannot write, 0x04 when the user cannot read,
    // and 0x10 for a directory. A regular file with neither restriction gets 0x20. For example,
    // 0640 seen by another user grants nothing, so 0x01 + 0x04 = 0x05.
    Case const cases[] = {
        {S_IFREG | 0644, false, 0x20},
        {S_IFREG | 0600, false, 0x20},
        {S_IFREG | 0444, false, 0x01},
        {S_IFREG | 0200, false, 0x04},
        {S_IFREG | 0000, false, 0x05},
        {S_IFDIR | 0755, false, 0x10},
        {S_IFDIR | 0555, false, 0x11},
        {S_IFDIR | 0755, true, 0x11},  // another user's directory
        {S_IFREG | 0644, true, 0x01},
        {S_IFREG | 0666, true, 0x20},
        {S_IFREG | 0640, true, 0x05},
    };
    for (Case const& c : cases) {
        // The record is filled by hand, so no file is needed and ownership by another user can be
        // tried without privileges.
        struct stat status = {};
        status.st_mode = c.mode;
        status.st_uid = c.otherOwner ? me + 1 : me;
        // A group the process is not expected to belong to, so that for the other owner's rows the
        // last octal digit of the mode decides.
        status.st_gid = static_cast<gid_t>(-2);
        status.st_size = 77;
        status.st_mtime = LeapDay;
        RDFILE_ATTRIBUTE_DATA attributes;
        LinuxAttribToRDAttrib(attributes, status);
        EXPECT_EQ(attributes.attributes, c.attributes) << std::oct << c.mode << " other owner " << c.otherOwner;
        // A directory reports size 0 whatever its status record holds; here the record says 77.
        EXPECT_EQ(attributes.size, S_ISDIR(c.mode) ? 0 : 77);
    }
    // Kind 1 is refused even for the owner with all permission bits set.
    EXPECT_FALSE(HasFileAccess(me, 0, 0777, 1));
    EXPECT_TRUE(HasFileAccess(me + 1, 0, 0004, AccessKindRead));
    EXPECT_FALSE(HasFileAccess(me + 1, 0, 0400, AccessKindRead));
}

TEST(FileAttributesTest, GroupBitsCountForTheEffectiveGroupAndTheSupplementaryOnes)
{
    // getgroups need not list the effective group, so it is asked for on its own.
    AccessIdentity const user{1000, 50, {7, 8}};
    struct Case {
        uid_t owner;
        gid_t group;
        mode_t mode;
        int kind;
        bool allowed;
    };
    // Access is granted if one of the classes that fit the user grants it. The kernel differs: for
    // the owner it looks at the owner bits alone and would refuse the row with user 1000 and mode
    // 0040.
    Case const cases[] = {
        {0, 50, 0040, AccessKindRead, true},    // the effective group, not in the list
        {0, 8, 0040, AccessKindRead, true},     // a supplementary group
        {0, 9, 0040, AccessKindRead, false},
        {0, 50, 0020, AccessKindWrite, true},
        {0, 50, 0400, AccessKindRead, false},   // only the owner may
        {1000, 9, 0400, AccessKindRead, true},
        {1000, 50, 0040, AccessKindRead, true}, // the owner without owner bits falls to the group
        {0, 9, 0004, AccessKindRead, true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(HasFileAccess(c.owner, c.group, c.mode, c.kind, user), c.allowed)
            << c.owner << " " << c.group << " " << std::oct << c.mode;
    AccessIdentity process = AccessIdentity::ofProcess();
    // The user is the real one, but the group is the effective one.
    EXPECT_EQ(process.uid, getuid());
    EXPECT_EQ(process.group, getegid());
}

TEST_F(FileLayerTest, AttributeTimesAreUtc)
{
    box.writeFile("f", "abc");
    setTimes(box.at("f"), LeapDay);
    RDFILE_ATTRIBUTE_DATA attributes;
    ASSERT_TRUE(Linux_GetFileAttributes(box.at("f"), &attributes));
    RDFILETIME const& t = attributes.lastWriteTime;
    // Weekdays count from Sunday as 0, so Thursday is 4.
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds}),
              std::vector<int>({2024, 2, 4, 29, 13, 5, 9, 0}));
    EXPECT_EQ(attributes.lastAccessTime.second, 9);
    EXPECT_EQ(attributes.size, 3);
    EXPECT_FALSE(Linux_GetFileAttributes(box.at("missing"), &attributes));
    EXPECT_EQ(Linux_GetLastError(), 2u);
}

TEST_F(FileLayerTest, SetFileTimeReadsTheRecordAsUtcInAnyTimeZone)
{
    char const* saved = std::getenv("TZ");
    // The value is copied because the setenv below may invalidate the pointer from getenv.
    std::string previous = saved != nullptr ? saved : "";
    // In February this zone is five hours behind UTC. If 13:05:09 were taken as local time, the
    // file would end up at 18:05:09 UTC and the comparison with LeapDay would fail.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    box.writeFile("f", "abc");
    // An old, known time, so that a time the call leaves alone can be told from one it sets.
    setTimes(box.at("f"), 1000000000);
    RDFILETIME record;
    record.year = 2024;
    record.month = 2;
    record.day = 29;
    record.hour = 13;
    record.minute = 5;
    record.second = 9;
    struct tm write;
    RDFileTimeToLinuxTime(write, record);
    // A null pointer leaves that time unchanged: the middle one is the access time, which keeps
    // 1000000000, and the last one is the write time.
    EXPECT_TRUE(Linux_SetFileTime(box.at("f"), &write, nullptr, &write));
    struct stat status;
    stat(box.at("f").c_str(), &status);
    EXPECT_EQ(status.st_mtime, LeapDay);
    EXPECT_EQ(status.st_atime, 1000000000);
    // Read back through the attributes, the record is the one that was set.
    RDFILE_ATTRIBUTE_DATA attributes;
    Linux_GetFileAttributes(box.at("f"), &attributes);
    EXPECT_EQ(attributes.lastWriteTime.hour, 13);
    EXPECT_FALSE(Linux_SetFileTime(box.at("missing"), nullptr, &write, nullptr));
    // An unset variable and an empty one both leave an empty copy, so the null check on the saved
    // pointer decides between restoring and removing. The closing tzset makes the C library take
    // up the change for later tests.
    if (saved != nullptr)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(FileLayerTest, SetFileAttributesChangesTheOwnersBits)
{
    struct Case {
        mode_t before;
        uint32_t attributes;
        mode_t after;
    };
    // Restricting clears a bit for everyone, while granting gives it back to the owner alone. 0666
    // with 0x05 becomes 0000, but 0000 with 0x10 becomes 0600. Other bits stay, as 0755 with 0x02
    // shows.
    Case const cases[] = {
        {0644, 0x01, 0444}, {0444, 0x00, 0644}, {0644, 0x04, 0200}, {0600, 0x20, 0600},
        {0000, 0x10, 0600}, {0666, 0x05, 0000}, {0755, 0x02, 0755},
    };
    for (Case const& c : cases) {
        box.writeFile("f", "");
        chmod(box.at("f").c_str(), c.before);
        EXPECT_TRUE(Linux_SetFileAttributes(box.at("f"), c.attributes));
        EXPECT_EQ(modeOf(box.at("f")), c.after) << std::oct << c.before << " with " << c.attributes;
    }
    EXPECT_FALSE(Linux_SetFileAttributes(box.at("missing"), 0));
}

TEST_F(FileLayerTest, CopyKeepsContentAndModeAndNeverDestroysTheSource)
{
    std::string content;
    // The pattern repeats every 26 bytes, which is no divisor of the usual power-of-two buffer
    // sizes, so a block that is lost, doubled or misplaced changes the content.
    for (int i = 0; i < 100000; ++i)
        content += static_cast<char>('a' + i % 26);
    box.writeFile("src", content);
    chmod(box.at("src").c_str(), 0640);
    // The last argument asks for failure if the destination exists.
    ASSERT_TRUE(Linux_CopyFile(box.at("src"), box.at("copy"), true));
    EXPECT_EQ(box.readFile("copy"), content);
    EXPECT_EQ(modeOf(box.at("copy")), 0640u);

    box.writeFile("other", "keep");
    EXPECT_FALSE(Linux_CopyFile(box.at("src"), box.at("other"), true));
    EXPECT_EQ(Linux_GetLastError(), 183u);
    EXPECT_EQ(box.readFile("other"), "keep");
    ASSERT_TRUE(Linux_CopyFile(box.at("src"), box.at("other"), false));
    EXPECT_EQ(box.readFile("other"), content);

    // Onto itself, by the same name, a hard link or a symbolic link: refused, nothing lost.
    ASSERT_EQ(link(box.at("src").c_str(), box.at("hard").c_str()), 0);
    fs::create_symlink(box.at("src"), box.at("soft"));
    // All three names lead to the same inode. Truncating the destination before noticing that
    // would empty the source, so the content is checked after each refusal.
    for (char const* same : {"src", "hard", "soft"}) {
        EXPECT_FALSE(Linux_CopyFile(box.at("src"), box.at(same), false)) << same;
        EXPECT_EQ(Linux_GetLastError(), 32u) << same;
        EXPECT_EQ(box.readFile("src"), content) << same;
    }

    // A directory is not copied, and leaves nothing behind.
    box.makeDirectory("dir");
    EXPECT_FALSE(Linux_CopyFile(box.at("dir"), box.at("dircopy"), true));
    EXPECT_FALSE(box.exists("dircopy"));
    // A dangling link as destination is not followed to create its target.
    fs::create_symlink(box.at("target"), box.at("dangling"));
    EXPECT_FALSE(Linux_CopyFile(box.at("src"), box.at("dangling"), false));
    EXPECT_FALSE(box.exists("target"));
    EXPECT_FALSE(Linux_CopyFile(box.at("missing"), box.at("x"), false));
    EXPECT_EQ(Linux_GetLastError(), 2u);
}

TEST_F(FileLayerTest, CopyCarriesOnlyThePermissionBits)
{
    box.writeFile("tool", "#!/bin/sh\n");
    // 06755 adds the set-user-ID and set-group-ID bits. A copy that kept them would run with the
    // rights of whoever made the copy; modeOf keeps these bits, so they would show.
    ASSERT_EQ(chmod(box.at("tool").c_str(), 06755), 0);
    ASSERT_TRUE(Linux_CopyFile(box.at("tool"), box.at("copy"), true));
    EXPECT_EQ(modeOf(box.at("copy")), 0755u);
}

// Opens judge the descriptor they got, whatever path led there: only regular files and
// directories off the kernel's pseudo file systems, at once, without waiting for a FIFO's writer.
TEST_F(FileLayerTest, OpensServeOnlyRegularFilesAndDirectories)
{
    box.writeFile("plain", "x");
    box.makeDirectory("folder");
    ASSERT_EQ(mkfifo(box.at("fifo").c_str(), 0600), 0);
    // The link lies in the sandbox but leads into /proc, so looking at the path's text would not
    // be enough to refuse it.
    std::filesystem::create_symlink("/proc/self/mem", box.at("mem"));
    struct Case {
        std::string path;
        unsigned int access;
        bool served;
    };
    Case const cases[] = {
        {box.at("plain"), RW, true},         {box.at("folder"), R, true},      {box.at("fifo"), R, false},
        {box.at("fifo"), W, false},          {"/dev/zero", R, false},          {"/dev/tty", RW, false},
        {box.at("mem"), RW, false},          {"/proc/self/environ", R, false}, {"/sys/kernel", R, false},
        {"/proc/self/fd/0", R, false},
    };
    for (Case const& c : cases) {
        FileHandle handle(c.path, c.access, ShareAll, 4);
        EXPECT_EQ(handle.ok(), c.served) << c.path;
        // Some of these paths may be absent on a given machine. The open then fails as well, but
        // with another code, so 5 is expected just for paths that exist.
        if (!c.served && access(c.path.c_str(), F_OK) == 0) {
            EXPECT_EQ(handle.error(), 5u) << c.path;
        }
    }
    // A plain file is served blocking, as reads and writes expect.
    FileHandle plain(box.at("plain"), R, ShareAll, 4);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(fcntl(plain.fd(), F_GETFL) & O_NONBLOCK, 0);
}

// A copy never opens a device: it could wait on it, or never end (/dev/zero).
TEST_F(FileLayerTest, CopyFromOrOntoADeviceIsRefused)
{
    box.writeFile("src", "data");
    // One pair has the device as destination, the other as source. Writing to /dev/full fails with
    // ENOSPC, which would map to 112, so code 5 shows that the refusal came before a write.
    for (auto const& [from, to] : {std::pair<std::string, std::string>{box.at("src"), "/dev/full"},
                                   std::pair<std::string, std::string>{"/dev/zero", box.at("zeros")}}) {
        EXPECT_FALSE(Linux_CopyFile(from, to, false)) << from << " " << to;
        EXPECT_EQ(Linux_GetLastError(), 5u) << from << " " << to;
    }
    EXPECT_EQ(box.readFile("src"), "data");
    EXPECT_FALSE(box.exists("zeros"));
}

TEST_F(FileLayerTest, CopyCutShortByTheFileSizeLimitLeavesNoDestination)
{
    std::string content(100000, 'x');
    box.writeFile("src", content);
    for (bool failIfExists : {true, false}) {
        // The first round starts without a destination and the second with an older file. The
        // first must leave none behind, or the comparison after it fails.
        if (!failIfExists)
            box.writeFile("dst", "an older file the copy replaces");
        // A lowered hard limit cannot be raised again without privileges, so it is set in a child
        // and the test process keeps its own.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Beyond the limit a write fails with EFBIG instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            // 40000 bytes is less than the 100000 of the source, so the copy starts well and fails
            // partway.
            struct rlimit limit = {40000, 40000};
            setrlimit(RLIMIT_FSIZE, &limit);
            bool copied = Linux_CopyFile(box.at("src"), box.at("dst"), failIfExists);
            // Leaves at once, without the destructors and exit handlers inherited from the parent,
            // which could remove the sandbox. The status is inverted: 0 means that the copy failed
            // as expected.
            _exit(copied ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy reported success";
        // The partial file is removed in both rounds. In the second the older content is gone too,
        // so a failed replacing copy does not bring it back.
        EXPECT_FALSE(box.exists("dst")) << "fail if exists " << failIfExists;
        EXPECT_EQ(box.readFile("src"), content);
    }
}

TEST_F(FileLayerTest, MoveRenamesAndRefusesExistingDestinationsWithoutTheReplaceBit)
{
    box.writeFile("a", "first");
    box.writeFile("b", "second");
    EXPECT_FALSE(Linux_MoveFile(box.at("a"), box.at("b"), 0));
    EXPECT_EQ(Linux_GetLastError(), 183u);
    EXPECT_EQ(box.readFile("a"), "first");
    EXPECT_EQ(box.readFile("b"), "second");
    // Bit 1 allows replacing. The same call without it failed above and left both files whole.
    EXPECT_TRUE(Linux_MoveFile(box.at("a"), box.at("b"), 1));
    EXPECT_FALSE(box.exists("a"));
    EXPECT_EQ(box.readFile("b"), "first");
    EXPECT_TRUE(Linux_MoveFile(box.at("b"), box.at("c"), 0));
    EXPECT_EQ(box.readFile("c"), "first");
}

TEST_F(FileLayerTest, MoveAcrossFileSystemsCopiesFilesAndFolderEntries)
{
    struct stat here, there;
    // A rename works within one file system only, so the device numbers must differ to reach the
    // copying path. The order of the checks ensures that both records are filled before they are
    // compared.
    if (stat("/dev/shm", &there) != 0 || stat(box.path().c_str(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system";
    std::string pattern = "/dev/shm/files-test-XXXXXX";
    // mkdtemp writes the final name into the pattern's own buffer, so the directory's name can be
    // copied only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::string other = pattern;
    box.writeFile("file", "moved");
    EXPECT_TRUE(Linux_MoveFile(box.at("file"), other + "/file", 0));
    EXPECT_FALSE(box.exists("file"));
    box.makeDirectory("folder");
    box.writeFile("folder/one", "1");
    box.writeFile("folder/two", "2");
    EXPECT_TRUE(Linux_MoveFile(box.at("folder"), other + "/folder", 0));
    EXPECT_FALSE(box.exists("folder"));
    EXPECT_TRUE(fs::exists(other + "/folder/one"));
    EXPECT_TRUE(fs::exists(other + "/folder/two"));
    // A folder with a subfolder stops at it; every entry is still in one place or the other.
    box.makeDirectory("deep/sub");
    box.writeFile("deep/f", "f");
    EXPECT_FALSE(Linux_MoveFile(box.at("deep"), other + "/deep", 0));
    EXPECT_TRUE(box.exists("deep/sub"));
    // Whether the file was moved before the subfolder stopped the move depends on the order in
    // which the directory is listed, so either place is accepted.
    EXPECT_TRUE(box.exists("deep/f") || fs::exists(other + "/deep/f"));
    // This directory lies outside the sandbox and has to be removed here.
    fs::remove_all(other);
}

TEST_F(FileLayerTest, DirectorySearchMatchesPatternsCaseSensitively)
{
    box.makeDirectory("ann/sub");
    box.writeFile("ann/a.txt", "abc");
    box.writeFile("ann/.hidden", "");
    fs::create_symlink(box.at("nowhere"), box.at("ann/broken.lnk"));
    std::string ann = box.at("ann");

    // Collects a search into a map from name to attributes, so the order in which the directory
    // yields its entries does not matter. The outcome goes to ok, and a failed search may leave no
    // object, hence the null check.
    auto search = [](std::string const& path, bool& ok) {
        std::unique_ptr<FindFileObject> found;
        ok = Linux_GetFindFileObject("/", path, false, found);
        std::map<std::wstring, uint32_t> entries;
        if (found) {
            for (size_t i = 0; i < found->count(); ++i) {
                RDFILE_ATTRIBUTE_DATA attributes;
                found->entry(i).GetRDFILEAttribData(attributes);
                entries[found->entry(i).longName()] = attributes.attributes;
            }
        }
        return entries;
    };
    bool ok = false;
    // The broken link is listed from its own record, as a plain entry.
    EXPECT_EQ(search(ann + "/*.*", ok),
              (std::map<std::wstring, uint32_t>{{L".", 0x12},
                                                {L"..", 0x12},
                                                {L".hidden", 0x22},
                                                {L"a.txt", 0x20},
                                                {L"broken.lnk", 0x20},
                                                {L"sub", 0x10}}));
    EXPECT_TRUE(ok);
    // One trailing "/" is dropped: the directory itself is looked up in its parent.
    EXPECT_EQ(search(ann + "/", ok), (std::map<std::wstring, uint32_t>{{L"ann", 0x10}}));
    EXPECT_EQ(search(ann + "/a.*", ok), (std::map<std::wstring, uint32_t>{{L"a.txt", 0x20}}));
    // Matching respects case, so a.txt is not found. A search without a match counts as a failure
    // with code 2, not as an empty success.
    EXPECT_TRUE(search(ann + "/*.TXT", ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(Linux_GetLastError(), 2u);
    // A directory named without a pattern is looked up in its parent.
    EXPECT_EQ(search(ann + "/sub", ok), (std::map<std::wstring, uint32_t>{{L"sub", 0x10}}));
    EXPECT_EQ(search(ann + "/*.lnk", ok), (std::map<std::wstring, uint32_t>{{L"broken.lnk", 0x20}}));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(search(ann + "/missing/*", ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(search("", ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(Linux_GetLastError(), 2u);
}

TEST_F(FileLayerTest, PathCreationAndRemoval)
{
    EXPECT_TRUE(Linux_CreateDirectory(box.at("d")));
    EXPECT_EQ(modeOf(box.at("d")) & 0700, 0700u);
    EXPECT_FALSE(Linux_CreateDirectory(box.at("d")));
    EXPECT_EQ(Linux_GetLastError(), 183u);
    box.writeFile("d/f", "x");
    // A directory that still has entries is refused: ENOTEMPTY maps to 5. Removing a file this way
    // gives 161, the code for ENOTDIR.
    EXPECT_FALSE(Linux_RemoveDirectory(box.at("d")));
    EXPECT_EQ(Linux_GetLastError(), 5u);
    EXPECT_FALSE(Linux_RemoveDirectory(box.at("d/f")));
    EXPECT_EQ(Linux_GetLastError(), 161u);
    EXPECT_TRUE(Linux_DeleteFile(box.at("d/f")));
    EXPECT_FALSE(Linux_DeleteFile(box.at("d/f")));
    EXPECT_EQ(Linux_GetLastError(), 2u);
    // Deleting also works on a directory once it is empty, which it is after d/f was removed.
    EXPECT_TRUE(Linux_DeleteFile(box.at("d")));
    EXPECT_FALSE(box.exists("d"));
    // Starts at 99 so that the 0 expected after the failure must have been written by the call.
    uint64_t size = 99;
    EXPECT_FALSE(Linux_GetCompressedFileSize(box.at("d"), size));
    EXPECT_EQ(size, 0u);
    box.writeFile("f", "12345");
    EXPECT_TRUE(Linux_GetCompressedFileSize(box.at("f"), size));
    EXPECT_EQ(size, 5u);
}

TEST_F(FileLayerTest, DiskSpaceComesFromTheFileSystem)
{
    struct statvfs info;
    ASSERT_EQ(statvfs(box.path().c_str(), &info), 0);
    uint32_t sectors = 0, bytes = 0, freeClusters = 0, total = 0;
    ASSERT_TRUE(Linux_GetDiskFreeSpace(box.path().string(), sectors, bytes, freeClusters, total));
    // One sector per cluster makes the bytes per sector the whole cluster size, which is the
    // fragment size.
    EXPECT_EQ(sectors, 1u);
    // Block counts are in units of the fragment size, which need not be the preferred I/O size.
    EXPECT_EQ(bytes, static_cast<uint32_t>(info.f_frsize));
    // The result is 32 bits wide, so the expected count is cut the same way. With 4096-byte
    // fragments it wraps from 16 TiB on; the Ex call below gives 64-bit totals.
    EXPECT_EQ(total, static_cast<uint32_t>(info.f_blocks));
    uint64_t available = 0, totalBytes = 0, freeBytes = 0;
    ASSERT_TRUE(Linux_GetDiskFreeSpaceEx(box.path().string(), available, totalBytes, freeBytes));
    EXPECT_EQ(totalBytes, static_cast<uint64_t>(info.f_blocks) * info.f_frsize);
    // Blocks reserved for the superuser count as free but not as available, so the two may differ.
    EXPECT_LE(available, freeBytes);
    EXPECT_FALSE(Linux_GetDiskFreeSpaceEx(box.at("missing"), available, totalBytes, freeBytes));
}

TEST_F(FileLayerTest, SearchPathShortNamesCurrentDirectoryAndBinaryTypes)
{
    box.makeDirectory("one");
    box.makeDirectory("two");
    box.writeFile("two/tool.exe", "");
    std::string output;
    // The result is the zero-based place in the list: "one" has no match and "missing" does not
    // exist, so the third entry gives 2. The output keeps the pattern as asked for, not the name
    // of the file that matched.
    EXPECT_EQ(Linux_SearchPath(box.at("one") + "/;" + box.at("missing") + "/;" + box.at("two") + "/;", "tool.*", output),
              2);
    EXPECT_EQ(output, box.at("two") + "/tool.*");
    EXPECT_EQ(Linux_SearchPath(box.at("one"), "tool.exe", output), -1);

    char shortName[8];
    // On success the length is returned without the terminator: 6 characters plus the null fit in
    // 8. The longer path has 8 characters and needs 9 with the null, so the size required is
    // returned instead.
    EXPECT_EQ(Linux_GetShortPathName("/a/b.c", shortName, 8), 6);
    EXPECT_STREQ(shortName, "/a/b.c");
    EXPECT_EQ(Linux_GetShortPathName("/a/bc.de", shortName, 8), 9);

    std::string before;
    ASSERT_TRUE(Linux_GetCurrentDir(before));
    EXPECT_TRUE(Linux_SetCurrentDir(box.at("one")));
    std::string now;
    EXPECT_TRUE(Linux_GetCurrentDir(now));
    // The system reports the working directory with symbolic links resolved, so the expected path
    // must be resolved too.
    EXPECT_EQ(now, fs::canonical(box.at("one")).string());
    EXPECT_FALSE(Linux_SetCurrentDir(box.at("missing")));
    // The working directory belongs to the whole process; later tests would otherwise start in a
    // sandbox that may be gone.
    ASSERT_TRUE(Linux_SetCurrentDir(before));

    struct Case {
        char const* path;
        bool ok;
        unsigned int type;
    };
    // The type follows from the extension alone, in upper or lower case, and no such files exist
    // here. A name that is nothing but ".exe" is refused.
    Case const cases[] = {{"a.exe", true, 0}, {"A.EXE", true, 0}, {"x.Com", true, 1}, {"x.pif", true, 3},
                          {".exe", false, 0}, {"a.bat", false, 0}, {"", false, 0}};
    for (Case const& c : cases) {
        // Starts at 9 to show that a refusal writes 0 as well. As 0 is also the type of an .exe,
        // the return value has to be checked first.
        unsigned int type = 9;
        EXPECT_EQ(Linux_GetBinaryType(c.path, type), c.ok) << c.path;
        EXPECT_EQ(type, c.type) << c.path;
    }
}

}  // namespace
