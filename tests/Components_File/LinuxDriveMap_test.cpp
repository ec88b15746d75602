/*
 * Checks how a LinuxDriveMap hands out drive letters, translates paths between host and POSIX form
 * and answers volume queries. A fixture lays out a home and a mount directory in a sandbox, and
 * the tests build their maps from what sources() returns, which also fills the home and volumes
 * strings they compare with. For normalization, expected results come from Python's
 * ntpath.normpath, run in a child process, while a separate depth count decides which paths must
 * be refused. A fixed table and a seeded random one both go through that comparison.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Components/File/HostText.h"
#include "Components/File/LinuxDriveMap.h"
#include "platform/process/ChildProcess.h"
#include "platform/volumes/VolumeSource.h"
#include "tests/Components_File/support/Sandbox.h"

namespace {

// Drive indexes count from A: as 0, so C: is index 2 and bit 2 (0x04) of the drive mask.
constexpr int C = 2, D = 3, E = 4;

// A home directory and, below a root of its own, a user's mount directory holding
// "Macintosh HD" and ".Trashes".
class DriveMapTest : public ::testing::Test {
protected:
    // The root path passed to source comes from box, so box must be declared before source. The
    // directories are made only after source is constructed; the maps are built later, in the
    // tests.
    DriveMapTest() : source(box.at("root"), "ann")
    {
        box.makeDirectory("ann/Documents");
        box.makeDirectory("root/media/ann/Macintosh HD");
        // This entry gets no letter: with it present the mask in the first test still shows a
        // single volume.
        box.makeDirectory("root/media/ann/.Trashes");
    }
    // The result carries home.c_str() and the address of source, so use it only while the fixture
    // lives and home keeps its text.
    LinuxDriveMap::Sources sources(bool withHome) const
    {
        home = box.at("ann");
        volumes = box.at("root/media/ann");
        // Even without a home drive the home string is filled, which the AddDrive test uses as a
        // directory that exists.
        return {withHome ? home.c_str() : nullptr, &source};
    }

    Sandbox box;
    VolumeSource source;
    mutable std::string home, volumes;
};

TEST_F(DriveMapTest, HomeRootAndVolumesTakeLettersFromC)
{
    LinuxDriveMap map(sources(true));
    // 0x1C is 0x04 + 0x08 + 0x10, the bits of C:, D: and E:.
    EXPECT_EQ(map.GetLogicalDrives(), 0x1Cu);
    ASSERT_NE(map.drive(C), nullptr);
    EXPECT_EQ(map.drive(C)->path, home);
    EXPECT_EQ(map.drive(C)->label, "Client Home");
    // The root's path is empty rather than "/", so that adding "/etc/hosts" to it gives no doubled
    // slash.
    EXPECT_EQ(map.drive(D)->path, "");
    EXPECT_EQ(map.drive(D)->label, "Client Root");
    EXPECT_EQ(map.drive(E)->path, volumes + "/Macintosh HD");
    EXPECT_EQ(map.drive(E)->label, "Macintosh HD");
    EXPECT_EQ(map.drive(E)->type, 3u);
    // Serial numbers rise by one per drive: C: has 873545539, D: 873545540 and E: 873545541.
    unsigned int serial = 873545539;
    for (int index : {C, D, E}) {
        LinuxDriveMap::Drive const* drive = map.drive(index);
        EXPECT_EQ(drive->serialNumber, serial++);
        EXPECT_EQ(drive->fileSystemName, "NTFS");
        EXPECT_EQ(drive->fileSystemFlags, 19u);
        EXPECT_EQ(drive->maxComponentLength, 256u);
        EXPECT_EQ(drive->type, index == E ? 3u : 1u);
    }
    EXPECT_EQ(map.drive(E + 1), nullptr);
}

TEST_F(DriveMapTest, WithoutHomeTheRootIsC)
{
    // A null home and an empty one must act alike: the root moves up to C: and the volume to D:,
    // so the mask is 0x04 + 0x08 = 0x0C.
    for (char const* emptyHome : {static_cast<char const*>(nullptr), ""}) {
        LinuxDriveMap::Sources without = sources(false);
        without.home = emptyHome;
        LinuxDriveMap map(without);
        EXPECT_EQ(map.GetLogicalDrives(), 0x0Cu);
        EXPECT_EQ(map.drive(C)->label, "Client Root");
        EXPECT_EQ(map.drive(D)->label, "Macintosh HD");
        // The absent home spends no serial number, so the root gets the first one.
        EXPECT_EQ(map.drive(C)->serialNumber, 873545539u);
    }
}

TEST_F(DriveMapTest, VolumesThatAreNoDirectoryUseUpTheirLetter)
{
    box.writeFile("root/media/ann/plain", "not a directory");
    LinuxDriveMap map(sources(true));
    // Whichever of the two entries the directory lists first takes E:, the other F:.
    unsigned int mask = map.GetLogicalDrives();
    // 0x1C means the directory came first and took E:. 0x2C has bit 5 in place of bit 4: the plain
    // file used up E: and the directory landed on F:.
    EXPECT_TRUE(mask == 0x1Cu || mask == 0x2Cu) << std::hex << mask;
}

TEST_F(DriveMapTest, VolumeLettersEndAtZ)
{
    // With "Macintosh HD" this makes 31 volumes for the 22 letters from E: to Z:.
    for (int i = 0; i < 30; ++i)
        box.makeDirectory("root/mnt/v" + std::to_string(i));
    LinuxDriveMap map(sources(true));
    // Bits 2 to 25 are set, so A: and B: stay free and nothing spills past Z:.
    EXPECT_EQ(map.GetLogicalDrives(), 0x03FFFFFCu);
    EXPECT_EQ(map.drive(25)->type, 3u);
}

TEST_F(DriveMapTest, AddDriveRefusesBadIndexesPathsAndTexts)
{
    // Root and volume take serial numbers 873545539 and 873545540, so the next attempt gets
    // 873545541.
    LinuxDriveMap map(sources(false));
    EXPECT_FALSE(map.AddDrive(-1, "", "x", "NTFS", 1, 19));
    EXPECT_FALSE(map.AddDrive(26, "", "x", "NTFS", 1, 19));
    EXPECT_FALSE(map.AddDrive(7, box.at("missing"), "x", "NTFS", 1, 19));
    EXPECT_FALSE(map.AddDrive(7, "", std::string(1024, 'l'), "NTFS", 1, 19));
    EXPECT_EQ(map.drive(7), nullptr);
    // Each attempt used up a serial number.
    ASSERT_TRUE(map.AddDrive(7, home, "x", "NTFS", 1, 19));
    // The four refused calls took 873545541 to 873545544, which leaves 873545545 for this one.
    EXPECT_EQ(map.drive(7)->serialNumber, 873545541u + 4);
}

TEST_F(DriveMapTest, HostPathsConvertBelowTheirDrive)
{
    LinuxDriveMap map(sources(true));
    // An empty posix string is a successful result, as for a bare "D:"; only nullopt means
    // refusal.
    struct Case {
        wchar_t const* host;
        std::optional<std::string> posix;
    };
    // Refusal depends on the way, not on the end: "C:\..\ann\Documents" would come back into the
    // home directory but passes above it, so it gives nullopt. In "C:\a\..\..\etc\passwd" the
    // depth goes 1, 0, -1 and the path is refused at the second "..". A trailing separator is
    // kept, while "." and doubled separators vanish.
    Case const cases[] = {
        {L"C:\\Documents\\a.txt", home + "/Documents/a.txt"},
        {L"c:\\Documents\\a.txt", home + "/Documents/a.txt"},
        {L"C:", home},
        {L"C:\\", home + "/"},
        {L"D:\\etc\\hosts", "/etc/hosts"},
        {L"D:\\", "/"},
        {L"D:", ""},
        {L"C:\\a\\", home + "/a/"},
        {L"C:\\.\\a\\\\b", home + "/a/b"},
        {L"C:\\a\\..\\b", home + "/b"},
        {L"C:/mixed\\separators/x", home + "/mixed/separators/x"},
        // A relative rest stays on the drive instead of extending the drive's directory name.
        {L"C:foo", home + "/foo"},
        {L"C:\u00e9t\u00e9", home + "/\xc3\xa9t\xc3\xa9"},
        // Nothing climbs above a drive's root.
        {L"C:\\..", std::nullopt},
        {L"C:\\..\\ann\\Documents", std::nullopt},
        {L"C:\\a\\..\\..\\etc\\passwd", std::nullopt},
        {L"C:..\\x", std::nullopt},
        {L"D:\\..\\etc", std::nullopt},
        {L"Q:\\x", std::nullopt},
        {L"1:\\x", std::nullopt},
        {L"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (Case const& c : cases)
        EXPECT_EQ(map.ConvertToUnix(c.host), c.posix) << (c.host != nullptr ? c.host : L"(null)");
}

TEST_F(DriveMapTest, PosixPathsConvertBackWhenTheyLieOnTheDrive)
{
    LinuxDriveMap map(sources(true));
    std::string documents = home + "/Documents";
    wchar_t out[32] = L"untouched";
    // The first argument only selects the drive; its "\x" does not show in the result. The text
    // has 12 characters, 13 with its terminator, and the size must be larger than that, so 14 is
    // the smallest that works.
    EXPECT_EQ(map.ConvertFromUnix(L"C:\\x", documents.c_str(), out, 14), 12);
    EXPECT_EQ(std::wstring(out), L"C:\\Documents");
    wchar_t small[32] = L"untouched";
    // A buffer that is too small stays as it was and the result is the length with the terminator,
    // 13. A nonzero result alone therefore does not mean that out was written.
    EXPECT_EQ(map.ConvertFromUnix(L"C:\\x", documents.c_str(), small, 13), 13);
    EXPECT_EQ(std::wstring(small), L"untouched");
    EXPECT_EQ(map.ConvertFromUnix(L"D:", "/etc/hosts", out, 32), 12);
    EXPECT_EQ(std::wstring(out), L"D:\\etc\\hosts");
    // The drive's own directory converts to the bare letter, without a separator.
    EXPECT_EQ(map.ConvertFromUnix(L"C:", home.c_str(), out, 32), 2);
    EXPECT_EQ(std::wstring(out), L"C:");
    // Paths off the drive, shorter than its directory or on an unmapped letter give nothing.
    EXPECT_EQ(map.ConvertFromUnix(L"C:", "/etc/hosts", out, 32), 0);
    // This path starts with the drive's directory as text but continues its last name, so a match
    // needs a "/" or the end right after the directory.
    EXPECT_EQ(map.ConvertFromUnix(L"C:", (home + "x/y").c_str(), out, 32), 0);
    EXPECT_EQ(map.ConvertFromUnix(L"C:", "", out, 32), 0);
    EXPECT_EQ(map.ConvertFromUnix(L"Q:", "/etc", out, 32), 0);
}

TEST_F(DriveMapTest, ListFormsDropWhatDoesNotConvert)
{
    LinuxDriveMap map(sources(true));
    // Each converted element is followed by ";", the last one too, and the element on the unmapped
    // Q: leaves no gap.
    EXPECT_EQ(map.ConvertAllToUnix(L"C:\\a;Q:\\b;D:\\c"), home + "/a;/c;");
    // When no element converts the result is nullopt, not an empty string.
    EXPECT_EQ(map.ConvertAllToUnix(L"Q:\\b"), std::nullopt);
    EXPECT_EQ(map.ConvertAllToUnix(nullptr), std::nullopt);
    wchar_t out[64];
    // Index 1 reaches the D: element, whose drive holds "/c/x"; index 2 finds nothing and gives 0.
    EXPECT_EQ(map.ConvertAllFromUnix(1, L"Q:\\b;D:\\c", "/c/x", out, 64), 6);
    EXPECT_EQ(std::wstring(out), L"D:\\c\\x");
    EXPECT_EQ(map.ConvertAllFromUnix(2, L"Q:\\b;D:\\c", "/c/x", out, 64), 0);
}

TEST_F(DriveMapTest, VolumeQueries)
{
    LinuxDriveMap map(sources(true));
    EXPECT_EQ(map.GetDriveType(L"C:\\"), 1);
    EXPECT_EQ(map.GetDriveType(L"e:"), 3);
    // An unmapped drive has type -1, whereas the serial number, component length and flags queries
    // below report it as 0.
    EXPECT_EQ(map.GetDriveType(L"Q:\\"), -1);
    EXPECT_EQ(map.GetDriveType(L""), -1);
    EXPECT_EQ(map.GetSerialNumber(L"D:"), 873545540u);
    EXPECT_EQ(map.GetSerialNumber(L"Q:"), 0u);
    EXPECT_EQ(map.GetMaxComponentLength(L"C:"), 256u);
    EXPECT_EQ(map.GetMaxComponentLength(L"Q:"), 0u);
    EXPECT_EQ(map.GetFileSystemFlags(L"C:"), 19u);
    EXPECT_EQ(map.GetFileSystemFlags(L"Q:"), 0u);
    EXPECT_STREQ(map.GetLinuxRootDir(L"C:\\x"), home.c_str());
    // The root is given as "/" here although its drive entry stores an empty path.
    EXPECT_STREQ(map.GetLinuxRootDir(L"D:\\x"), "/");
    EXPECT_EQ(map.GetLinuxRootDir(L"Q:\\x"), nullptr);

    wchar_t name[64];
    // "Client Home" with its terminator is 12 characters, which must be fewer than the size.
    EXPECT_TRUE(map.GetVolumeName(L"C:", name, 13));
    EXPECT_EQ(std::wstring(name), L"Client Home");
    // Size 12 would just hold the text and its terminator but is refused, and the name left by the
    // earlier call is cleared.
    EXPECT_FALSE(map.GetVolumeName(L"C:", name, 12));
    EXPECT_EQ(std::wstring(name), L"");
    EXPECT_FALSE(map.GetVolumeName(L"Q:", name, 64));
    EXPECT_TRUE(map.GetFileSystemName(L"E:\\", name, 6));
    EXPECT_EQ(std::wstring(name), L"NTFS");
    EXPECT_FALSE(map.GetFileSystemName(L"E:\\", name, 5));
    EXPECT_FALSE(map.GetFileSystemName(L"E:\\", name, 0));
}

// Python's ntpath.normpath of each path (UTF-8, one per line), run once for a whole table.
std::vector<std::string> pythonNormpaths(std::vector<std::string> const& paths)
{
    ChildProcess python;
    EXPECT_TRUE(python.start({"python3", "-c",
                              "import ntpath, sys\n"
                              "for line in sys.stdin.buffer.read().decode().split('\\n')[:-1]:\n"
                              "    sys.stdout.buffer.write((ntpath.normpath(line) + '\\n').encode())\n"},
                             ChildProcess::PipeInput | ChildProcess::PipeOutput));
    std::string input;
    // Every path gets a line end, and the script drops the empty piece after the last one. A path
    // with a line break in it would shift all later results.
    for (std::string const& path : paths)
        input += path + "\n";
    // The script reads its input to the end before it prints, so the whole table can be written
    // before any output is read.
    python.write(input.data(), input.size());
    // Without this the script's read() would not return, and readOutput() would wait for it.
    python.closeInput();
    std::istringstream output(python.readOutput());
    EXPECT_EQ(ChildProcess::exitCode(python.wait()), 0);
    std::vector<std::string> results;
    for (std::string line; std::getline(output, line);)
        results.push_back(line);
    return results;
}

// Whether the components after the drive's "X:" climb above its root at some point.
bool climbsAboveRoot(std::string const& rest)
{
    int depth = 0;
    std::string component;
    // The loop runs one step past the end, so a last component without a separator behind it is
    // counted too.
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') {
            component += rest[i];
            continue;
        }
        if (component == "..")
            --depth;
        else if (!component.empty() && component != ".")
            ++depth;
        // The depth is tested after every component because a later name can hide a climb:
        // "..\ann" goes to -1 and ends at 0.
        if (depth < 0)
            return true;
        component.clear();
    }
    return false;
}

// The host form of a converted path on C: (the letter, ":" and the part below the drive's
// directory with "\"), as normpath writes it: no trailing separator but at the root.
std::string hostFormOf(std::string const& posix, std::string const& drivePath)
{
    // posix must begin with drivePath; substr throws if it is shorter.
    std::string rest = posix.substr(drivePath.size());
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    // A lone "\" stays, since it stands for the root. For example "/a/b/" becomes "\a\b\" and then
    // "C:\a\b".
    if (rest.size() > 1 && rest.back() == '\\')
        rest.pop_back();
    return "C:" + (rest.empty() ? std::string("\\") : rest);
}

// normpath keeps a drive-relative path relative ("C:a"); the drive map takes it from the
// drive's root, and a bare "C:" names the root too.
std::string rooted(std::string normalized)
{
    // "C:a" becomes "C:\a", and "C:", with only two characters, becomes "C:\".
    if (normalized.size() < 3 || normalized[2] != '\\')
        normalized.insert(normalized.begin() + 2, '\\');
    return normalized;
}

// Each path converts as Python's ntpath.normpath normalizes it, or is refused (161) exactly
// when it climbs above the drive's root; no result ever leaves the drive.
void expectNormpathOrRefusal(LinuxDriveMap const& map, std::string const& drivePath,
                             std::vector<std::string> const& paths)
{
    std::vector<std::string> oracle = pythonNormpaths(paths);
    // Results are matched to paths by position, so a missing or extra line would make every later
    // comparison meaningless.
    ASSERT_EQ(oracle.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        std::wstring host = HostText::toWide(paths[i].c_str());
        std::optional<std::string> posix = map.ConvertToUnix(host.c_str());
        // Each path must start with a letter and a colon, which are cut off here.
        std::string rest = paths[i].substr(2);
        // normpath cannot decide this: it turns "C:\.." into "C:\" instead of refusing it.
        if (climbsAboveRoot(rest)) {
            EXPECT_EQ(posix, std::nullopt) << paths[i];
            continue;
        }
        ASSERT_TRUE(posix.has_value()) << paths[i];
        EXPECT_EQ(posix->compare(0, drivePath.size(), drivePath), 0) << paths[i];
        EXPECT_EQ(posix->find("/../"), std::string::npos) << paths[i];
        EXPECT_EQ(hostFormOf(*posix, drivePath), rooted(oracle[i])) << paths[i] << " -> " << *posix;
    }
}

TEST_F(DriveMapTest, HostPathsNormalizeAsNtpathDoes)
{
    LinuxDriveMap map(sources(true));
    // Names such as "...", "a.." and "..b" are ordinary; only a component that is exactly ".."
    // climbs.
    expectNormpathOrRefusal(map, home,
                            {"C:\\a\\b", "C:\\a\\.\\b", "C:\\a\\..\\b", "C:\\a\\b\\..\\..", "C:\\a\\\\\\b\\",
                             "C:/a/b/../c", "C:\\.", "C:\\", "C:", "C:a\\b", "C:.\\a", "C:\\a b\\c.d",
                             "C:\\caf\xc3\xa9\\..\\th\xc3\xa9", "C:\\..", "C:\\a\\..\\..", "C:..", "C:a\\..\\..\\b",
                             "C:\\a\\b\\..\\..\\..\\etc", "C:\\...\\x", "C:\\a..\\..b"});
}

TEST_F(DriveMapTest, NoGeneratedPathLeavesItsDrive)
{
    LinuxDriveMap map(sources(true));
    // The empty component produces doubled and trailing separators.
    char const* const components[] = {"a", "bc", "..", ".", "", "x y", "...", "\xc3\xa9"};
    char const* const separators[] = {"\\", "/"};
    // The fixed seed yields the same paths on every run, so a failure can be repeated.
    std::mt19937 random(20240229);
    std::vector<std::string> paths;
    for (int n = 0; n < 2000; ++n) {
        std::string path = "C:";
        int length = static_cast<int>(random() % 8);
        for (int i = 0; i < length; ++i) {
            // About one path in four starts without a separator, which gives drive-relative forms
            // such as "C:bc". Later components always get one.
            if (i > 0 || random() % 4 != 0)
                path += separators[random() % 2];
            path += components[random() % std::size(components)];
        }
        paths.push_back(path);
    }
    expectNormpathOrRefusal(map, home, paths);
}

}  // namespace
