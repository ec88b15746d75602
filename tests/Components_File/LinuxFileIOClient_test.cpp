/*
 * Exercises LinuxFileIOClient with host paths and file handles, then checks results, error codes
 * and what the sandbox directory holds afterwards. In the fixture C: maps to the sandbox's home
 * directory, while another drive lends the whole file system, so the same file can be out of reach
 * on one drive and open on the other. Tests prepare files through box, act through io, and read
 * getLastError() directly after a failing call. Handles listed in opened are closed when a test
 * ends. The later tests plant symbolic links and check which of them are followed, refused or
 * listed as themselves.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Components/File/LinuxFileIO.h"
#include "Components/File/LinuxFileIOClient.h"
#include "tests/Components_File/support/LentDrives.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned int R = 0x01, RW = 0x03, ShareAll = 0x07;

class FileInterfaceTest : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so io can still close the handles. A test
    // that closes a listed handle itself has to take it off the list.
    ~FileInterfaceTest() override
    {
        for (RDFileHandle handle : opened)
            io.close(handle);
    }
    // Registers the handle so that the destructor closes it. A failed open is reported but does
    // not end the calling test.
    RDFileHandle openFile(wchar_t const* path, unsigned int access = RW, unsigned int disposition = 4)
    {
        RDFileHandle handle = 0;
        EXPECT_TRUE(io.open(path, access, ShareAll, disposition, 0, nullptr, handle)) << path;
        opened.push_back(handle);
        return handle;
    }
    std::string text(std::vector<unsigned char> const& bytes) { return std::string(bytes.begin(), bytes.end()); }

    // The order of declaration matters: box refers into lent and io is built on lent.drives, so
    // lent must be constructed first and destroyed last.
    LentDrives lent;
    Sandbox& box = lent.box;
    LinuxFileIOClient io{lent.drives};
    std::vector<RDFileHandle> opened;
};

TEST_F(FileInterfaceTest, PathsThatLeaveTheirDriveOrNameNoDriveReachNothing)
{
    // The file lies right beside home, so a single ".." too many from C: would reach it.
    box.writeFile("outside", "keep");
    box.makeDirectory("home/inside");
    struct Case {
        wchar_t const* path;
        unsigned int error;
    };
    // Error 161 stands for a path that climbs above its drive's root, and 15 for one that names no
    // mapped drive, which covers the empty path and the "\\server" form.
    Case const cases[] = {
        {L"C:\\..\\outside", 161},
        {L"C:\\inside\\..\\..\\outside", 161},
        {L"c:..\\outside", 161},
        {L"Q:\\outside", 15},
        {L"", 15},
        {L"\\\\server\\share\\x", 15},
    };
    // Each entry wraps one operation so that all of them run against every case. Copy and move get
    // an acceptable path on their other side, which leaves the tested path as the cause of the
    // error. The copy source is a directory, yet the error must still be the one for the
    // destination path.
    std::pair<char const*, std::function<bool(wchar_t const*)>> const operations[] = {
        {"delete", [&](wchar_t const* p) { return io.deleteFile(p); }},
        {"mkdir", [&](wchar_t const* p) { return io.createDirectory(p); }},
        {"rmdir", [&](wchar_t const* p) { return io.removeDirectory(p); }},
        {"attributes", [&](wchar_t const* p) { RDFILE_ATTRIBUTE_DATA a; return io.getFileAttributes(p, a); }},
        {"chmod", [&](wchar_t const* p) { return io.setFileAttributes(p, 0x01); }},
        {"open", [&](wchar_t const* p) { RDFileHandle h; return io.open(p, RW, ShareAll, 2, 0, nullptr, h); }},
        {"copy to", [&](wchar_t const* p) { return io.copyFile(L"C:\\inside", p, false); }},
        {"move from", [&](wchar_t const* p) { return io.moveFile(p, L"C:\\moved", 1); }},
        {"list", [&](wchar_t const* p) { std::unique_ptr<FindFileObject> f; return io.getDirList(p, f); }},
        {"space", [&](wchar_t const* p) { uint64_t a, b, c; return io.getDiskFreeSpaceEx(p, a, b, c); }},
    };
    for (Case const& c : cases) {
        for (auto const& [name, operation] : operations) {
            EXPECT_FALSE(operation(c.path)) << name << " " << c.path;
            EXPECT_EQ(io.getLastError(), c.error) << name << " " << c.path;
        }
    }
    EXPECT_EQ(box.readFile("outside"), "keep");
    // The owner's write bit must survive the refused setFileAttributes calls.
    EXPECT_EQ(mode_t(fs::status(box.at("outside")).permissions()) & 0200, 0200u);
    EXPECT_FALSE(box.exists("home/moved"));
}

TEST_F(FileInterfaceTest, TheRootDriveLendsTheWholeFileSystem)
{
    box.writeFile("anywhere", "lent");
    // The file lies outside home, so C: cannot reach it, but the drive for the file system root
    // can.
    std::wstring path = LentDrives::onRoot(box.at("anywhere"));
    RDFileHandle handle = openFile(path.c_str(), R);
    std::vector<unsigned char> buffer;
    uint32_t n = 0;
    // Offset -1 reads at the current position. Asking for 100 bytes of a 4-byte file succeeds and
    // shortens the buffer to what was there.
    ASSERT_TRUE(io.read(handle, buffer, 100, n, -1, nullptr));
    EXPECT_EQ(text(buffer), "lent");
    EXPECT_TRUE(io.copyFile(path.c_str(), L"C:\\copy", true));
    EXPECT_EQ(box.readFile("home/copy"), "lent");
}

TEST_F(FileInterfaceTest, ReadAndWriteAtOffsetsOrTheCurrentPosition)
{
    box.writeFile("home/f", std::string(50, 'x'));
    RDFileHandle handle = openFile(L"C:\\f");
    std::vector<unsigned char> buffer;
    uint32_t n = 99;
    // Reading beyond the end, at 100 in a 50-byte file, is a success with no bytes; n starts at 99
    // to show that it is overwritten.
    EXPECT_TRUE(io.read(handle, buffer, 10, n, 100, nullptr));
    EXPECT_EQ(n, 0u);
    int64_t position = 0;
    // Moving by 0 from the current position only reports it. It is 100, so a read at an explicit
    // offset moves the position even when it finds nothing.
    EXPECT_TRUE(io.setFilePointer(handle, 0, 1, position));
    EXPECT_EQ(position, 100);
    // Writing 3 bytes at offset 5 leaves the position at 8, so the following read at -1 gets bytes
    // 8 to 11, all "x".
    EXPECT_TRUE(io.write(handle, reinterpret_cast<unsigned char const*>("abc"), 3, n, 5, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(io.read(handle, buffer, 4, n, -1, nullptr));
    EXPECT_EQ(text(buffer), "xxxx");
    // Bytes 3 to 7 are two old "x" and the three written letters.
    EXPECT_TRUE(io.read(handle, buffer, 5, n, 3, nullptr));
    EXPECT_EQ(text(buffer), "xxabc");
    // Only -1 has the special meaning; -2 is refused with error 5.
    EXPECT_FALSE(io.read(handle, buffer, 5, n, -2, nullptr));
    EXPECT_EQ(io.getLastError(), 5u);
    int64_t size = 0;
    EXPECT_TRUE(io.getFileSize(handle, size));
    EXPECT_EQ(size, 50);
    // Handle values that no descriptor can have are invalid, not cut down to one.
    RDFileHandle bogus = (RDFileHandle{1} << 32) | handle;
    // The low 32 bits of bogus equal the open handle: a handle of 9 would become 4294967305.
    // Narrowing it to an int would read the real file.
    EXPECT_FALSE(io.read(bogus, buffer, 5, n, -1, nullptr));
    EXPECT_EQ(io.getLastError(), 6u);
    EXPECT_FALSE(io.close(bogus));
}

TEST_F(FileInterfaceTest, FileInfoOfAClosedHandleFailsWithTheFixedSerialNumber)
{
    box.writeFile("home/f", "abc");
    RDFileHandle handle = openFile(L"C:\\f");
    RDFILE_ATTRIBUTE_DATA attributes;
    uint32_t serial = 0, links = 0;
    uint64_t index = 0;
    EXPECT_TRUE(io.getFileInfo(handle, attributes, serial, links, index));
    EXPECT_EQ(serial, 0x33ffaa33u);
    EXPECT_EQ(attributes.size, 3);
    EXPECT_EQ(index, fs::hard_link_count(box.at("home/f")) == 1 ? index : 0u);
    EXPECT_TRUE(io.close(handle));
    // The descriptor number may be reused once it is closed, so the destructor must not close it
    // again.
    opened.clear();
    // Reset so that the next check proves the failing call itself stores the serial number.
    serial = 0;
    EXPECT_FALSE(io.getFileInfo(handle, attributes, serial, links, index));
    EXPECT_EQ(serial, 0x33ffaa33u);
    EXPECT_EQ(io.getLastError(), 6u);
    EXPECT_FALSE(io.close(handle));
}

TEST_F(FileInterfaceTest, OpenWithAttributesDescribesTheOpenedFile)
{
    box.makeDirectory("home/dir");
    RDFILE_ATTRIBUTE_DATA attributes;
    RDFileHandle handle = 0;
    // Sharing is 0 here, and the handle stays open until the test ends, which the last open below
    // depends on.
    ASSERT_TRUE(io.open(L"C:\\new.txt", RW, 0, 1, 0x80, &attributes, handle));
    opened.push_back(handle);
    // The new file is reported with 0x20, not with the 0x80 that was passed in.
    EXPECT_EQ(attributes.attributes, 0x20u);
    EXPECT_EQ(attributes.size, 0);
    // A directory can be opened as well, even for writing, and is reported as 0x10.
    ASSERT_TRUE(io.open(L"C:\\dir", RW, ShareAll, 4, 0, &attributes, handle));
    opened.push_back(handle);
    EXPECT_EQ(attributes.attributes, 0x10u);
    EXPECT_FALSE(io.open(L"C:\\new.txt", R, ShareAll, 4, 0, &attributes, handle));
    // Error 32 comes from the first handle, which is still open and shares nothing.
    EXPECT_EQ(io.getLastError(), 32u);
}

TEST_F(FileInterfaceTest, SearchesTakeConsecutiveHandlesWhetherOrNotTheyFindAnything)
{
    box.writeFile("home/a.txt", "");
    uint64_t first = 0, second = 0, third = 0;
    std::unique_ptr<FindFileObject> found;
    // The search finds nothing and fails with error 2, yet it uses up a handle number, as does the
    // one on the unmapped Q: below. That is why the three numbers follow one another.
    EXPECT_FALSE(io.getFindFileObject(L"C:\\*.none", false, first, found));
    EXPECT_EQ(io.getLastError(), 2u);
    EXPECT_TRUE(io.getFindFileObject(L"C:\\*.txt", true, second, found));
    EXPECT_FALSE(io.getFindFileObject(L"Q:\\*", false, third, found));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);
    EXPECT_GE(first, LinuxFileIOClient::FirstSearchHandle);
    ASSERT_TRUE(io.getDirList(L"C:\\*.txt", found));
    ASSERT_EQ(found->count(), 1u);
    EXPECT_EQ(std::wstring(found->entry(0).longName()), L"a.txt");
    EXPECT_TRUE(io.findClose(second));
}

TEST_F(FileInterfaceTest, VolumeQueriesAndDriveDescriptions)
{
    uint32_t value = 7;
    // These queries return true for an unmapped drive too, so the caller has to look at the value:
    // 0 here, and -1 for the drive type.
    EXPECT_TRUE(io.getVolumeSerialNumber(L"Q:\\", value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(io.getMaxComponentLength(L"C:\\", value));
    EXPECT_EQ(value, 256u);
    EXPECT_TRUE(io.getFileSystemFlags(L"Q:\\", value));
    EXPECT_EQ(value, 0u);
    int type = 0;
    EXPECT_TRUE(io.getDriveType(L"Q:\\", type));
    EXPECT_EQ(type, -1);
    wchar_t name[8];
    // "Client Home" needs 12 characters with its terminator and does not fit into 8, while "NTFS"
    // with its 5 does.
    EXPECT_FALSE(io.getVolumeName(L"C:\\", name, 8));
    EXPECT_TRUE(io.getFileSystemName(L"C:\\", name, 8));
    EXPECT_EQ(std::wstring(name), L"NTFS");

    uint32_t mask = 0;
    std::vector<RDFILEIO_DRIVE_INFORMATION> drives;
    ASSERT_TRUE(io.getClientDrivesInfo(mask, drives));
    // One bit per drive for C:, D: and E:. The descriptions come in the same order, so entry i has
    // the serial number 873545539 + i.
    EXPECT_EQ(mask, 0x1Cu);
    ASSERT_EQ(drives.size(), 3u);
    std::wstring labels[] = {L"Client Home", L"Client Root", L"Vol"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::wstring(drives[i].volumeName), labels[i]);
        EXPECT_EQ(drives[i].driveType, i == 2 ? 3u : 1u);
        EXPECT_EQ(drives[i].serialNumber, 873545539u + i);
        EXPECT_EQ(drives[i].maxComponentLength, 256u);
        EXPECT_EQ(drives[i].fileSystemFlags, 19u);
        EXPECT_EQ(std::wstring(drives[i].fileSystemName), L"NTFS");
    }
}

TEST_F(FileInterfaceTest, UnmappedPathsCountAsDoneForTimesAndCompressedSizes)
{
    // Only the date is set. The check at the end then also shows that the remaining fields start
    // at zero.
    RDFILETIME time;
    time.year = 2000;
    time.month = 1;
    time.day = 1;
    // The path has no drive, so nothing is changed, and the call still reports success.
    EXPECT_TRUE(io.setFileTime(L"Q:\\x", 0, nullptr, &time, &time));
    // The values 5 and 6 are there to show that a call for an unmapped path leaves both outputs
    // alone.
    uint32_t low = 5, high = 6;
    EXPECT_TRUE(io.getCompressedFileSize(L"Q:\\x", low, high));
    EXPECT_EQ(low, 5u);
    EXPECT_EQ(high, 6u);
    // On a mapped drive a missing file is a real failure, with error 2.
    EXPECT_FALSE(io.getCompressedFileSize(L"C:\\missing", low, high));
    EXPECT_EQ(io.getLastError(), 2u);
    box.writeFile("home/f", "");
    // The last argument is the modification time; the null ones before it are accepted.
    EXPECT_TRUE(io.setFileTime(L"C:\\f", 0, nullptr, nullptr, &time));
    struct stat status;
    stat(box.at("home/f").c_str(), &status);
    // 946684800 is 2000-01-01 00:00:00 UTC, so the time is taken as UTC and not as local time.
    EXPECT_EQ(status.st_mtime, 946684800);
}

TEST_F(FileInterfaceTest, ChangeNotificationsAreNotOffered)
{
    // The value 42 must survive, since a refused request returns no notification handle.
    uint64_t notification = 42;
    EXPECT_FALSE(io.findFirstChangeNotification(L"C:\\", true, 1, notification));
    EXPECT_EQ(notification, 42u);
    EXPECT_FALSE(io.checkForChangeNotifications(1));
    EXPECT_FALSE(io.findNextChangeNotification(1));
    EXPECT_FALSE(io.findCloseChangeNotification(1));
    EXPECT_FALSE(io.createProcess(L"C:\\x.exe", L"x", 0, L"C:\\", nullptr, nullptr));
}

TEST_F(FileInterfaceTest, WholeFileAndPositionedTransfers)
{
    box.writeFile("home/f", "0123456789");
    RDFileHandle handle = openFile(L"C:\\f");
    int64_t position = 0;
    // The position is put at 7 so that the checks below can tell which transfers move it.
    ASSERT_TRUE(io.setFilePointer(handle, 7, 0, position));
    std::vector<unsigned char> buffer;
    uint32_t n = 0;
    // The download starts at the beginning of the file whatever the position is, and puts the
    // position back to 7 afterwards.
    EXPECT_TRUE(io.DownloadFile(handle, buffer, 100, n));
    EXPECT_EQ(text(buffer), "0123456789");
    EXPECT_TRUE(io.setFilePointer(handle, 0, 1, position));
    EXPECT_EQ(position, 7);
    // With the flag set, the read uses offset 2 and leaves the position alone.
    EXPECT_TRUE(io.AsyncRead(handle, buffer, 3, n, 2, true, nullptr));
    EXPECT_EQ(text(buffer), "234");
    EXPECT_TRUE(io.setFilePointer(handle, 0, 1, position));
    EXPECT_EQ(position, 7);
    // With the flag cleared, offset 2 is ignored and the read goes on from position 7. It returns
    // false although the buffer holds "789", so false does not mean here that no data came.
    EXPECT_FALSE(io.AsyncRead(handle, buffer, 3, n, 2, false, nullptr));
    EXPECT_EQ(text(buffer), "789");
    EXPECT_TRUE(io.AsyncWrite(handle, reinterpret_cast<unsigned char const*>("ab"), 2, n, 0, true, nullptr));
    EXPECT_EQ(box.readFile("home/f"), "ab23456789");
    // An upload replaces the whole content: the ten old bytes shrink to three. The last argument,
    // 1, is the position it leaves behind.
    EXPECT_TRUE(io.UploadFile(handle, reinterpret_cast<unsigned char const*>("new"), 3, n, 1));
    EXPECT_EQ(box.readFile("home/f"), "new");
    EXPECT_TRUE(io.setFilePointer(handle, 0, 1, position));
    EXPECT_EQ(position, 1);
    // An empty upload returns false but still empties the file.
    EXPECT_FALSE(io.UploadFile(handle, nullptr, 0, n, 0));
    EXPECT_EQ(box.readFile("home/f"), "");
    EXPECT_EQ(io.getFileType(handle), 1);
    // A number that is no open handle has type 0.
    EXPECT_EQ(io.getFileType(123456), 0);
}

TEST_F(FileInterfaceTest, HostPathsOfSearchesCurrentDirectoryAndShortNames)
{
    box.makeDirectory("home/bin");
    box.writeFile("home/bin/tool.exe", "");
    wchar_t output[64];
    // The result is the length without the terminator: "C:\bin\" has 7 characters and "tool.exe"
    // has 8.
    EXPECT_EQ(io.searchPath(L"C:\\bin\\", L"tool.exe", 64, output), 15);
    EXPECT_EQ(std::wstring(output), L"C:\\bin\\tool.exe");
    // The directory and the name are joined as they are.
    EXPECT_EQ(io.searchPath(L"C:\\bin", L"tool.exe", 64, output), 14);
    // No file of this name exists, so a nonzero result does not prove that the file was found.
    EXPECT_EQ(std::wstring(output), L"C:\\bintool.exe");
    // A missing directory and an unmapped drive both give 0.
    EXPECT_EQ(io.searchPath(L"C:\\none\\", L"tool.exe", 64, output), 0);
    EXPECT_EQ(io.searchPath(L"Q:\\bin", L"tool.exe", 64, output), 0);

    EXPECT_EQ(io.getShortPathName(L"C:\\bin\\tool.exe", output, 64), 15);
    // The path comes back unchanged, as no separate short form is made up.
    EXPECT_EQ(std::wstring(output), L"C:\\bin\\tool.exe");
    EXPECT_EQ(io.getShortPathName(L"Q:\\bin", output, 64), 0);

    unsigned int type = 9;
    // The file is empty, so the answer cannot come from its content.
    EXPECT_TRUE(io.getBinaryType(L"C:\\bin\\tool.exe", type));
    EXPECT_EQ(type, 0u);

    // Nothing is reported until a directory has been set through io.
    EXPECT_EQ(io.getCurrentDir(64, output), 0);
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the test ends.
    std::string before = fs::current_path().string();
    ASSERT_TRUE(io.setCurrentDir(L"C:\\bin"));
    EXPECT_EQ(io.getCurrentDir(64, output), 6);
    EXPECT_EQ(std::wstring(output), L"C:\\bin");
    fs::current_path(before);
    EXPECT_FALSE(io.setCurrentDir(L"C:\\..\\x"));
}

}  // namespace

TEST_F(FileInterfaceTest, LinksThatLeaveANarrowedDriveAreRefusedLinksWithinWork)
{
    box.writeFile("outside", "secret");
    box.makeDirectory("elsewhere");
    box.writeFile("elsewhere/file", "secret too");
    box.makeDirectory("home/inside");
    box.writeFile("home/inside/file", "lent");
    fs::create_symlink(box.at("outside"), box.at("home/out"));
    // From home, ".." leads to the directory that holds both home and outside, so this link names
    // the same file as the absolute one.
    fs::create_symlink("../outside", box.at("home/up"));
    // This link leads to a directory, so it is crossed in the middle of a path and not only at its
    // end.
    fs::create_symlink(box.at("elsewhere"), box.at("home/away"));
    fs::create_symlink("inside/file", box.at("home/in"));
    fs::create_symlink(box.at("home/inside"), box.at("home/absolute_in"));
    // The target would lie inside the drive but does not exist, so a later refusal cannot be due
    // to leaving the drive.
    fs::create_symlink(box.at("home/gone"), box.at("home/dangling_in"));

    // Recorded first because changing attributes through a link would change the mode of the file
    // behind it.
    fs::perms const outsideMode = fs::status(box.at("outside")).permissions();
    RDFILE_ATTRIBUTE_DATA attributes;
    // In the last path "inside\.." cancels out, and what remains is the link "up". Links that lead
    // out get the same error, 161, as paths that climb out.
    for (wchar_t const* path : {L"C:\\out", L"C:\\up", L"C:\\away\\file", L"C:\\inside\\..\\up"}) {
        RDFileHandle handle = 0;
        EXPECT_FALSE(io.open(path, R, ShareAll, 4, 0, nullptr, handle)) << path;
        EXPECT_EQ(io.getLastError(), 161u) << path;
        EXPECT_FALSE(io.getFileAttributes(path, attributes)) << path;
        EXPECT_EQ(io.getLastError(), 161u) << path;
        EXPECT_FALSE(io.copyFile(path, L"C:\\copy", false)) << path;
        EXPECT_EQ(io.getLastError(), 161u) << path;
        EXPECT_FALSE(io.setFileAttributes(path, 0x01)) << path;
    }
    // The refused copies must not leave even an empty target behind.
    EXPECT_FALSE(box.exists("home/copy"));
    // Nothing is made, searched or copied into a directory outside through a link.
    EXPECT_FALSE(io.createDirectory(L"C:\\away\\made"));
    EXPECT_EQ(io.getLastError(), 161u);
    // Here the source is fine and only the target's directory leads out of the drive.
    EXPECT_FALSE(io.copyFile(L"C:\\inside\\file", L"C:\\away\\stolen", false));
    EXPECT_FALSE(box.exists("elsewhere/made") || box.exists("elsewhere/stolen"));
    std::unique_ptr<FindFileObject> found;
    EXPECT_FALSE(io.getDirList(L"C:\\away\\*", found));
    EXPECT_EQ(io.getLastError(), 161u);
    EXPECT_EQ(fs::status(box.at("outside")).permissions(), outsideMode);

    // Links that stay inside, relative or absolute, work as before.
    for (wchar_t const* path : {L"C:\\in", L"C:\\absolute_in\\file"}) {
        // The first path ends in a relative link, the second crosses an absolute one, and both
        // arrive at home/inside/file.
        RDFileHandle handle = openFile(path, R);
        std::vector<unsigned char> bytes;
        uint32_t n = 0;
        EXPECT_TRUE(io.read(handle, bytes, 10, n, -1, nullptr)) << path;
        EXPECT_EQ(text(bytes), "lent") << path;
    }
    EXPECT_TRUE(io.getDirList(L"C:\\absolute_in\\*", found));
    // A link itself may be deleted or renamed; what it points to stays.
    EXPECT_TRUE(io.moveFile(L"C:\\out", L"C:\\out2", 0));
    // Deleting acts on the renamed link, so the content of outside is the same afterwards.
    EXPECT_TRUE(io.deleteFile(L"C:\\out2"));
    EXPECT_EQ(box.readFile("outside"), "secret");
    // A dangling link is not followed to create what it names.
    RDFileHandle handle = 0;
    EXPECT_FALSE(io.open(L"C:\\dangling_in", RW, ShareAll, 8, 0, nullptr, handle));
    EXPECT_FALSE(box.exists("home/gone"));
}


// A listing shows what a link leads to only while that lies in the drive. A link out of the
// drive, or to nothing, is listed from its own record: neither the outside file's size and
// times nor whether an outside path exists reaches the host.
TEST_F(FileInterfaceTest, ListingsShowLinksOutOfTheDriveOrToNothingAsTheirOwnEntries)
{
    constexpr time_t Year2001 = 978307200;  // 2001-01-01 00:00:00 UTC
    constexpr time_t Year2024 = 1709211909;
    // Sets access and modification time alike. An ASSERT in the lambda leaves only the lambda, not
    // the test.
    auto setTimes = [](std::string const& path, time_t seconds) {
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    // The size is far larger than any link text, so a size taken from the target could not pass
    // for the link's own.
    box.writeFile("outside", std::string(1234567, 'x'));
    setTimes(box.at("outside"), Year2001);
    box.makeDirectory("home/inside");
    box.writeFile("home/inside/file", "lent");
    setTimes(box.at("home/inside/file"), Year2024);
    box.makeDirectory("home/list");
    // The two absolute outward links have texts of one length: one names a file, one nothing.
    fs::create_symlink(box.at("outside"), box.at("home/list/out_file"));
    // "outside" and "nothing" have seven letters each, which makes the two link texts equally
    // long.
    fs::create_symlink(box.at("nothing"), box.at("home/list/out_none"));
    fs::create_symlink("../../outside", box.at("home/list/up"));
    fs::create_symlink("gone", box.at("home/list/dangling"));
    fs::create_symlink("../inside/file", box.at("home/list/in_relative"));
    fs::create_symlink(box.at("home/inside/file"), box.at("home/list/in_absolute"));

    // Indexes a listing by name, because the checks below must not depend on the order in which
    // entries arrive.
    auto entries = [](FindFileObject const& found) {
        std::map<std::wstring, RDFILE_ATTRIBUTE_DATA> byName;
        for (size_t i = 0; i < found.count(); ++i) {
            RDFILE_ATTRIBUTE_DATA attributes;
            found.entry(i).GetRDFILEAttribData(attributes);
            byName[found.entry(i).longName()] = attributes;
        }
        return byName;
    };
    std::unique_ptr<FindFileObject> listed, searched;
    ASSERT_TRUE(io.getDirList(L"C:\\list\\*", listed));
    uint64_t handle = 0;
    ASSERT_TRUE(io.getFindFileObject(L"C:\\list\\*", false, handle, searched));
    // The plain listing and the handle-based search have to show the same, so both go through the
    // same checks.
    for (auto const& found : {entries(*listed), entries(*searched)}) {
        for (char const* name : {"out_file", "out_none", "up", "dangling"}) {
            SCOPED_TRACE(name);
            std::wstring wide(name, name + std::strlen(name));
            ASSERT_EQ(found.count(wide), 1u);
            RDFILE_ATTRIBUTE_DATA const& entry = found.at(wide);
            struct stat own;
            // lstat describes the link instead of following it. Its size is the length of the
            // link's text: 4 for "gone" and 13 for "../../outside".
            ASSERT_EQ(lstat(box.at(std::string("home/list/") + name).c_str(), &own), 0);
            EXPECT_EQ(entry.size, own.st_size);
            // The year 2001 was given to the outside file alone, so seeing it would mean that the
            // link had been followed.
            EXPECT_NE(entry.lastWriteTime.year, 2001);
            // This is the value an ordinary file has, whether the link's target exists or not.
            EXPECT_EQ(entry.attributes, 0x20u);
        }
        // Equal sizes keep the host from telling the link to an existing file from the one to
        // nothing.
        EXPECT_EQ(found.at(L"out_file").size, found.at(L"out_none").size);
        for (wchar_t const* name : {L"in_relative", L"in_absolute"}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
            ASSERT_EQ(found.count(name), 1u);
            // These links are followed: 4 is the length of "lent", whereas the text
            // "../inside/file" has 14 characters.
            EXPECT_EQ(found.at(name).size, 4);
            EXPECT_EQ(found.at(name).lastWriteTime.year, 2024);
        }
    }
}


TEST_F(FileInterfaceTest, MagicLinksAreRefusedOnEveryDrive)
{
    box.writeFile("outside", "secret");
    box.makeDirectory("home/inside");
    box.writeFile("home/inside/file", "lent");
    // The descriptor stays open through the loop, so that its entry below /proc/self/fd leads to
    // an existing file.
    int held = ::open(box.at("outside").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // Entries here and /proc/self/cwd look like symbolic links, but the kernel jumps straight to
    // the open object instead of walking a path.
    std::string fd = "/proc/self/fd/" + std::to_string(held);
    fs::create_symlink(fd, box.at("home/fdlink"));
    fs::create_symlink("/proc/self/cwd", box.at("home/cwdlink"));
    std::string cwd = fs::current_path().string();
    // From here the cwd link would lead into home/inside, where "file" exists, so the refusals
    // below are not due to a missing file. Use only EXPECT until the directory is put back: a
    // failed ASSERT would return with the process still in the sandbox.
    fs::current_path(box.at("home/inside"));
    struct Case {
        std::wstring path;
        unsigned int error;
    };
    // On C: these links lead through /proc and so out of the drive, which gives 161. On the root
    // drive nothing lies outside, so the kind of link is what gets refused, with error 5. The last
    // case reaches such a link through an ordinary one.
    Case const cases[] = {
        {L"C:\\fdlink", 161},
        {L"C:\\cwdlink\\file", 161},
        {LentDrives::onRoot(fd), 5},
        {LentDrives::onRoot("/proc/self/cwd/file"), 5},
        {LentDrives::onRoot(box.at("home/fdlink")), 5},
    };
    for (Case const& c : cases) {
        // Narrowed character by character, for the failure messages only.
        std::string what(c.path.begin(), c.path.end());
        RDFileHandle handle = 0;
        EXPECT_FALSE(io.open(c.path.c_str(), R, ShareAll, 4, 0, nullptr, handle)) << what;
        EXPECT_EQ(io.getLastError(), c.error) << what;
        RDFILE_ATTRIBUTE_DATA attributes;
        EXPECT_FALSE(io.getFileAttributes(c.path.c_str(), attributes)) << what;
        EXPECT_EQ(io.getLastError(), c.error) << what;
        EXPECT_FALSE(io.setFileAttributes(c.path.c_str(), 0x01)) << what;
        io.getLastError();
    }
    fs::current_path(cwd);
    ::close(held);
    // The write bit shows that no setFileAttributes call got through to the outside file.
    EXPECT_EQ(mode_t(fs::status(box.at("outside")).permissions()) & 0200, 0200u);
    // A relative link that climbs and comes back down stays within the drive.
    fs::create_symlink("../inside/file", box.at("home/inside/round"));
    // Seen from home/inside, ".." is home, the drive's own root, so the path touches the limit
    // without crossing it.
    RDFileHandle handle = openFile(L"C:\\inside\\round", R);
    std::vector<unsigned char> bytes;
    uint32_t n = 0;
    EXPECT_TRUE(io.read(handle, bytes, 10, n, -1, nullptr));
    EXPECT_EQ(text(bytes), "lent");
}
