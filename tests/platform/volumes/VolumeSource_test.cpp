/*
 * Checks which directories VolumeSource searches and in what order it returns their entries. The
 * fixture builds a small directory tree under a scratch root, and the tests compare the volumes'
 * labels with a plain listing of the same directories. The last test uses the machine's real
 * directories and so checks only the form of the paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/volumes/VolumeSource.h"
#include "tests/support/Tools.h"

namespace {

namespace fs = std::filesystem;

// The entries of a directory in the order it lists them, as the volumes must come out.
std::vector<std::string> listed(std::string const& directory)
{
    // The names are deliberately left unsorted: directory_iterator promises no particular order,
    // so the expected order has to be taken from the directory itself.
    std::vector<std::string> names;
    for (fs::directory_entry const& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.')
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> labels(std::vector<Volume> const& volumes)
{
    std::vector<std::string> out;
    for (Volume const& volume : volumes)
        out.push_back(volume.label);
    return out;
}

// A fake root with the three mount directories filled.
class VolumeSourceTest : public ::testing::Test {
protected:
    // root is built from scratch, so scratch must stay declared before it.
    VolumeSourceTest() : root(scratch.path("root"))
    {
        // Two names start with a dot and one belongs to another user, bob; none of these three may
        // come out for ann.
        for (char const* name : {"media/ann/USB STICK", "media/ann/b", "media/ann/.hidden", "media/bob/other",
                                 "run/media/ann/card", "mnt/data", "mnt/.snapshots"})
            fs::create_directories(root + "/" + name);
        // A plain file among the mount points. The listing includes it, so the tests expect it as
        // a volume too.
        writeFileBytes(root + "/mnt/plain", {'x'});
    }

    ScratchDirectory scratch;
    std::string root;
};

TEST_F(VolumeSourceTest, MountDirectoriesInOrderEachInDirectoryOrder)
{
    // The root is given with a trailing slash here; the check for "//" below shows that it does
    // not end up doubled in the paths.
    VolumeSource source(root + "/", "ann");
    std::vector<std::string> expected = listed(root + "/media/ann");
    for (char const* directory : {"/run/media/ann", "/mnt"})
        for (std::string const& name : listed(root + directory))
            expected.push_back(name);
    std::vector<Volume> volumes = source.volumes();
    EXPECT_EQ(labels(volumes), expected);
    // Two from media/ann (USB STICK, b), one from run/media/ann (card) and two from mnt (data,
    // plain). The fixed number also keeps the comparison above from passing on two empty lists.
    ASSERT_EQ(volumes.size(), 5u);
    for (Volume const& volume : volumes) {
        EXPECT_EQ(fs::path(volume.path).filename().string(), volume.label);
        EXPECT_EQ(volume.path.rfind(root + "/", 0), 0u) << volume.path;
        EXPECT_EQ(volume.path.find("//"), std::string::npos) << volume.path;
    }
    // Another user's volumes are not lent.
    for (Volume const& volume : volumes)
        EXPECT_NE(volume.label, "other");
}

TEST_F(VolumeSourceTest, UserNamesThatLeadOutOfTheMountDirectoriesOnlyGiveMnt)
{
    // Joined to a mount directory, "ann/../bob" would resolve to bob's volumes and ".." to the
    // parent directory. Such names must drop both per-user directories and leave only mnt.
    for (char const* user : {"", ".", "..", "ann/../bob", "/"}) {
        VolumeSource source(root, user);
        EXPECT_EQ(source.directories(), std::vector<std::string>{root + "/mnt"}) << user;
        EXPECT_EQ(labels(source.volumes()), listed(root + "/mnt")) << user;
    }
}

TEST_F(VolumeSourceTest, MissingDirectoriesGiveNothing)
{
    // With media and mnt gone, run/media/ann is the only one of the three left, hence the single
    // label.
    fs::remove_all(root + "/media");
    fs::remove_all(root + "/mnt");
    VolumeSource source(root, "ann");
    EXPECT_EQ(labels(source.volumes()), std::vector<std::string>{"card"});
    EXPECT_TRUE(VolumeSource(scratch.path("nowhere"), "ann").volumes().empty());
}

TEST(VolumeSource, TheSystemsSourceSearchesTheRealMountDirectories)
{
    std::vector<std::string> directories = VolumeSource::system().directories();
    ASSERT_FALSE(directories.empty());
    EXPECT_EQ(directories.back(), "/mnt");
    // The number of directories is left open, since it depends on the user running the test. The
    // per-user paths are checked only when all three are present.
    if (directories.size() == 3) {
        EXPECT_EQ(directories[0].rfind("/media/", 0), 0u);
        EXPECT_EQ(directories[1].rfind("/run/media/", 0), 0u);
    }
}

}  // namespace
