/*
 * Checks the byte layout and round trip of the file records, and a few small helpers beside them.
 * The parameterised tests write a record on tree a's channel, push it out through sent(), and read
 * it on tree b's, with the matching reader or field by field. Both ends share one ordered stream,
 * so a test must read back exactly what it wrote, in the same order. The plain tests at the end
 * need no channel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Components/File/FindFileData.h"
#include "Components/File/RDFileRecords.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

// Records written on one tree's channel and read from the other's, delivered a few bytes at a
// time.
class RecordsTest : public ::testing::TestWithParam<int> {
protected:
    RecordsTest() : trees(CS_Version(4, 0, 3, 0), GetParam()) {}

    CS_Channel& out() { return *trees.a.channel; }
    CS_Channel& in() { return *trees.b.channel; }
    // Flushes first, so that bytes still buffered in the channel are included. Tests that ignore
    // the result call it for the flush alone, before they read on the other side.
    std::vector<unsigned char> sent()
    {
        trees.a.channel->flush();
        return trees.a.channel->takeSent();
    }

    TwoTrees trees;
};

// With chunks of 1 byte even a two-byte short arrives in pieces, so the readers must wait for the
// rest of a field; 4096 covers delivery in large pieces.
INSTANTIATE_TEST_SUITE_P(Chunks, RecordsTest, ::testing::Values(1, 3, 4096));

// Leaves milliseconds unset: the tests rely on the record's default of 0, which is the last pair
// of bytes expected below.
RDFILETIME leapDay()
{
    RDFILETIME time;
    time.year = 2024;
    time.month = 2;
    time.dayOfWeek = 4;
    time.day = 29;
    time.hour = 13;
    time.minute = 5;
    time.second = 9;
    return time;
}

bool sameTime(RDFILETIME const& a, RDFILETIME const& b)
{
    return a.year == b.year && a.month == b.month && a.dayOfWeek == b.dayOfWeek && a.day == b.day &&
           a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.milliseconds == b.milliseconds;
}

TEST_P(RecordsTest, TimeTravelsAsEightShorts)
{
    Channel_WriteRDFileTime(out(), leapDay());
    // Each short goes high byte first, so 2024 is 07 E8 and day 29 is 00 1D. The day of the week
    // comes between month and day.
    EXPECT_EQ(sent(), bytes({0x07, 0xE8, 0x00, 0x02, 0x00, 0x04, 0x00, 0x1D, 0x00, 0x0D, 0x00, 0x05, 0x00, 0x09,
                             0x00, 0x00}));
    RDFILETIME read;
    Channel_ReadRDFileTime(in(), read);
    EXPECT_TRUE(sameTime(read, leapDay()));
}

TEST_P(RecordsTest, AttributesCarryTheSizeAsTwoIntsAndReadBackWithTheChangeTime)
{
    RDFILE_ATTRIBUTE_DATA written;
    written.attributes = RDFileAttributes::Archive;
    written.lastWriteTime = leapDay();
    // The other two times each get one value of their own, so a reader that swapped the three
    // times would be noticed.
    written.lastAccessTime.year = 1999;
    written.creationTime.second = 59;
    // Too large for 32 bits, so both halves count: 1 * 4294967296 + 705032704.
    written.size = 5000000000LL;
    Channel_WriteRDFileAttrib(out(), written);
    // The first copy is read field by field below, the second through Channel_ReadRDFileAttrib.
    Channel_WriteRDFileAttrib(out(), written);
    sent();
    // As fields: int 0x20, three times of eight shorts, then the size as the ints 1 and 705032704.
    EXPECT_EQ(in().readInt(), 0x20);
    for (int i = 0; i < 24; ++i)
        in().readShort();
    EXPECT_EQ(in().readInt(), 1);
    EXPECT_EQ(in().readInt(), 705032704);

    RDFILE_ATTRIBUTE_DATA read;
    Channel_ReadRDFileAttrib(in(), read);
    EXPECT_EQ(read.attributes, 0x20u);
    EXPECT_EQ(read.size, 5000000000LL);
    EXPECT_TRUE(sameTime(read.lastWriteTime, leapDay()));
    // Only three times travel and written never set changeTime; the reader fills it from the last
    // write time.
    EXPECT_TRUE(sameTime(read.changeTime, leapDay()));
    EXPECT_EQ(read.lastAccessTime.year, 1999);
    EXPECT_EQ(read.creationTime.second, 59);
}

TEST_P(RecordsTest, NegativeAndLargeLongsKeepAllSixtyFourBits)
{
    // 0xFFFFFFFF has a low half that is -1 as an int; sign-extending it when the halves are joined
    // would spoil the high half.
    for (int64_t value : {int64_t{-1}, int64_t{0}, int64_t{0x7FFFFFFFFFFFFFFF}, int64_t{-0x7FFFFFFFFFFFFFFF - 1},
                          int64_t{0x00000000FFFFFFFF}}) {
        Channel_WriteLong(out(), value);
        sent();
        EXPECT_EQ(in().readLong(), value);
    }
}

TEST_P(RecordsTest, EntriesAndDriveDescriptions)
{
    RDFILE_ATTRIBUTE_DATA attributes;
    attributes.attributes = RDFileAttributes::Directory | RDFileAttributes::Hidden;
    LinuxFindFileData entry(attributes, ".config", "");
    entry.Write(out());
    // A long name of 300 characters arrives cut to 259, a short one to 13.
    RDFILE_ATTRIBUTE_DATA none;
    // Put together by hand in the order of an entry: attributes, long name, short name.
    Channel_WriteRDFileAttrib(out(), none);
    std::wstring longName(300, L'n');
    out().writeUTF(longName.c_str());
    out().writeUTF(L"ABCDEFGH.TXTXYZ");
    sent();

    FindFileData first, second;
    first.Read(in());
    second.Read(in());
    EXPECT_EQ(std::wstring(first.longName()), L".config");
    EXPECT_EQ(std::wstring(first.shortName()), L"");
    RDFILE_ATTRIBUTE_DATA back;
    first.GetRDFILEAttribData(back);
    EXPECT_EQ(back.attributes, 0x12u);
    // The reader takes the whole string off the channel even though it keeps only part, or the
    // drive record below would start in the middle of a name.
    EXPECT_EQ(std::wstring(second.longName()), std::wstring(259, L'n'));
    EXPECT_EQ(std::wstring(second.shortName()), L"ABCDEFGH.TXTX");

    RDFILEIO_DRIVE_INFORMATION drive;
    drive.driveType = 3;
    std::wcscpy(drive.volumeName, L"Macintosh HD");
    drive.serialNumber = 873545541;
    drive.maxComponentLength = 256;
    drive.fileSystemFlags = 19;
    std::wcscpy(drive.fileSystemName, L"NTFS");
    Channel_WriteDriveInformation(out(), drive);
    sent();
    EXPECT_EQ(in().readInt(), 3);
    wchar_t* volume = in().readUTF();
    EXPECT_EQ(std::wstring(volume), L"Macintosh HD");
    // The string from readUTF belongs to the caller, who copies it and hands it back here.
    CS_Channel::releaseUTF(volume);
    EXPECT_EQ(static_cast<unsigned int>(in().readInt()), 873545541u);
    EXPECT_EQ(in().readInt(), 256);
    EXPECT_EQ(in().readInt(), 19);
    wchar_t* fileSystem = in().readUTF();
    EXPECT_EQ(std::wstring(fileSystem), L"NTFS");
    CS_Channel::releaseUTF(fileSystem);
}

TEST(FindFileObjectTest, KeepsEntriesInOrderAndIgnoresNull)
{
    FindFileObject found;
    RDFILE_ATTRIBUTE_DATA attributes;
    found.Add(std::make_unique<LinuxFindFileData>(attributes, "b", ""));
    found.Add(nullptr);
    found.Add(std::make_unique<LinuxFindFileData>(attributes, "a\xff" "z", ""));
    ASSERT_EQ(found.count(), 2u);
    EXPECT_EQ(std::wstring(found.entry(0).longName()), L"b");
    // A byte that is no character in the locale stays visible as U+FFFD.
    EXPECT_EQ(std::wstring(found.entry(1).longName()), L"a\uFFFDz");
    // Entries are handed out from position 0 in order, then none.
    EXPECT_EQ(found.position(), 0u);
    EXPECT_EQ(found.next(), &found.entry(0));
    EXPECT_EQ(found.next(), &found.entry(1));
    // Asking past the end leaves the position at the count instead of moving it on.
    EXPECT_EQ(found.next(), nullptr);
    EXPECT_EQ(found.position(), 2u);
}

TEST(RecycleBinTest, NoPathIsTheRecycleBin)
{
    // The cast gives nullptr the type of the other elements, without which the list's type could
    // not be deduced.
    for (wchar_t const* path : {L"C:\\RECYCLER", L"C:\\$Recycle.Bin", L"", static_cast<wchar_t const*>(nullptr)})
        EXPECT_FALSE(IsRecycleBin(path));
}

TEST(DriveCountTest, CountsOnlyTheTwentySixDriveBits)
{
    EXPECT_EQ(GetDriveCount(0), 0);
    // 0x1C sets bits 2, 3 and 4, which are the drives C, D and E.
    EXPECT_EQ(GetDriveCount(0x1C), 3);
    // Bits 26 to 31 belong to no drive letter and are left out, so only bit 2 counts.
    EXPECT_EQ(GetDriveCount(0xFC000004), 1);
    EXPECT_EQ(GetDriveCount(0x03FFFFFF), 26);
}

}  // namespace
