/*
 * Checks the per-user directories that GetTempPath makes under /var/tmp and GetProfilePath makes
 * under the home directory. The tests work on the real file system and steer both functions
 * through LOGNAME and HOME, set for the length of a scope. Directories under /var/tmp outlive the
 * process, so the tests remove those they caused and leave alone those that were there before.
 */
#include "jutl/LookAlikes.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The effective user's account name as id(1) tells it.
std::string accountName()
{
    std::string name;
    // If the command cannot be run the name stays empty; the test that builds its expected path
    // from it checks for that.
    if (FILE* id = popen("id -un", "r")) {
        char line[256];
        if (std::fgets(line, sizeof line, id) != nullptr)
            name = line;
        pclose(id);
    }
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// A login name of this test process alone, so that parallel runs do not meet.
class GetTempPathTest : public ::testing::Test {
protected:
    GetTempPathTest()
        : m_login("jutl-test-" + std::to_string(getpid())),
          m_environment("LOGNAME", m_login.c_str()),
          m_expected("/var/tmp/vl-" + m_login + "/")
    {
        // An earlier process with the same id may have left its directory behind.
        std::filesystem::remove_all(m_expected);
    }
    ~GetTempPathTest() override
    {
        // The overload with an error code reports failure without throwing, as an exception must
        // not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_expected, ignored);
    }

    // Members are initialised in the order of their declaration, and the two below are built from
    // the login, so it has to stay first.
    std::string m_login;
    ScopedEnvironment m_environment;
    std::string m_expected;
};

TEST_F(GetTempPathTest, MakesAPrivateDirectoryForTheLogin)
{
    char buffer[1024];
    // The returned length leaves out the terminator, and the path includes a closing slash.
    ASSERT_EQ(GetTempPath(sizeof buffer, buffer), m_expected.size());
    EXPECT_EQ(buffer, m_expected);
    struct stat info{};
    ASSERT_EQ(lstat(m_expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    // Again with the directory in place.
    EXPECT_EQ(GetTempPath(sizeof buffer, buffer), m_expected.size());
}

TEST_F(GetTempPathTest, TightensAnOwnDirectoryOpenToOthers)
{
    ASSERT_EQ(mkdir(m_expected.c_str(), 0700), 0);
    // The umask can take bits away from the mode given to mkdir, so chmod sets the open mode
    // exactly.
    ASSERT_EQ(chmod(m_expected.c_str(), 0755), 0);
    char buffer[1024];
    EXPECT_EQ(GetTempPath(sizeof buffer, buffer), m_expected.size());
    struct stat info{};
    ASSERT_EQ(lstat(m_expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(GetTempPathTest, RefusesALinkInPlaceOfTheDirectory)
{
    TemporaryDirectory elsewhere;
    // The closing slash has to go, because symlink needs the name of the link itself.
    const std::string link = m_expected.substr(0, m_expected.size() - 1);
    ASSERT_EQ(symlink(elsewhere.path().c_str(), link.c_str()), 0);
    // Starts non-empty to show that a refusal empties the buffer.
    char buffer[1024] = "x";
    EXPECT_EQ(GetTempPath(sizeof buffer, buffer), 0u);
    EXPECT_STREQ(buffer, "");
    // Removed by its own name: a path with a closing slash would lead through the link to its
    // target.
    unlink(link.c_str());
}

TEST_F(GetTempPathTest, RefusesADirectoryOfAnotherUser)
{
    ASSERT_EQ(mkdir(m_expected.c_str(), 0700), 0);
    // The fixture's destructor also runs after a skip and removes the directory just made.
    if (chown(m_expected.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "giving a directory to another user needs root";
    char buffer[1024] = "x";
    EXPECT_EQ(GetTempPath(sizeof buffer, buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(GetTempPathTest, SmallBuffersGetThePartThatFits)
{
    char buffer[64];
    // The size must exceed the length by at least 2. The base "/var/tmp/" has 9 characters, so 10
    // gives nothing and 11 gives the base.
    EXPECT_EQ(GetTempPath(10, buffer), 0u);
    EXPECT_EQ(GetTempPath(11, buffer), 9u);
    EXPECT_STREQ(buffer, "/var/tmp/");
    // The full path has 12 characters before the login and one slash after it, that is login + 13.
    // By the same rule it needs login + 15; with login + 14 only the base is returned, and no
    // directory may be made.
    const auto justTooSmall = static_cast<unsigned int>(m_login.size() + 14);
    EXPECT_EQ(GetTempPath(justTooSmall, buffer), 9u);
    EXPECT_FALSE(std::filesystem::exists(m_expected));
    EXPECT_EQ(GetTempPath(justTooSmall + 1, buffer), m_expected.size());
    EXPECT_EQ(GetTempPath(64, nullptr), 0u);
}

// Without LOGNAME and a login session the directory is named after the effective user's
// account, as id(1) reports it, and not shared with other such users as "unknown".
TEST(GetTempPath, WithoutALoginTheAccountNamesTheDirectory)
{
    if (getlogin() != nullptr)
        GTEST_SKIP() << "this process has a login session";
    const std::string expected = "/var/tmp/vl-" + accountName() + "/";
    ASSERT_NE(expected, "/var/tmp/vl-/");
    // Looked up before the call, which makes the directory. One that was there already must
    // survive the test.
    const bool existed = std::filesystem::exists(expected);
    ScopedEnvironment login("LOGNAME", nullptr);
    char buffer[1024];
    EXPECT_EQ(GetTempPath(sizeof buffer, buffer), expected.size());
    EXPECT_EQ(buffer, expected);
    if (!existed)
        rmdir(expected.c_str());
}

TEST(GetTempPath, LoginNamesThatWouldLeaveTheDirectoryArePassedOver)
{
    // The fallback names' directories are removed afterwards unless they were there before.
    std::vector<std::string> made;
    const std::string account = accountName();
    // The cast gives all list elements one type. A null login yields an empty path, which is
    // passed over. If two names are the same, the path is listed twice and the second rmdir simply
    // fails.
    for (const char* fallback : {static_cast<const char*>(getlogin()), account.c_str(), "unknown"}) {
        const std::string path = fallback != nullptr ? std::string("/var/tmp/vl-") + fallback : std::string();
        if (!path.empty() && !std::filesystem::exists(path))
            made.push_back(path);
    }
    for (const char* bad : {"../../etc", ".", "..", "a/b", ""}) {
        ScopedEnvironment login("LOGNAME", bad);
        char buffer[1024];
        const unsigned int length = GetTempPath(sizeof buffer, buffer);
        // The prefix has 12 characters, and 13 includes the closing slash. With "unknown" the
        // length is 20 and the name takes 7. The check also keeps the unsigned length - 13 from
        // wrapping around.
        ASSERT_GT(length, 12u) << bad;
        const std::string name(buffer + 12, length - 13);
        EXPECT_EQ(std::string(buffer, 12), "/var/tmp/vl-");
        EXPECT_EQ(name.find('/'), std::string::npos) << bad;
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
    for (const std::string& path : made)
        rmdir(path.c_str());
}

TEST(GetProfilePath, BuildsTheHomePathAndItsDirectory)
{
    TemporaryDirectory home;
    ScopedEnvironment environment("HOME", home.path().c_str());
    char buffer[512];
    // The second part becomes a directory with a dot in front. That directory is created; the
    // result 1 reports success.
    EXPECT_EQ(GetProfilePath("lastServer", buffer, "client", sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), home.file(".client/lastServer"));
    EXPECT_TRUE(std::filesystem::is_directory(home.file(".client")));

    const std::string exact = home.file(".client/");
    const auto fits = static_cast<unsigned int>(exact.size() + 2);  // "ab" and the terminator
    // With a one-letter name the path and its terminator fill the size exactly; "ab" needs one
    // more and is refused.
    EXPECT_EQ(GetProfilePath("a", buffer, "client", fits), 1);
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetProfilePath("ab", buffer, "client", fits), 0);
    // A refusal leaves this buffer untouched, whereas GetTempPath empties its own.
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GetProfilePath(nullptr, buffer, "client", 512), 0);
    EXPECT_EQ(GetProfilePath("f", nullptr, "client", 512), 0);
    EXPECT_EQ(GetProfilePath("f", buffer, nullptr, 512), 0);
}

TEST(GetProfilePath, WithoutHomeWritesNothing)
{
    // An empty HOME must be treated like a missing one, or the path would begin at the root
    // directory.
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnvironment environment("HOME", home);
        char buffer[512];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetProfilePath("lastServer", buffer, "client", sizeof buffer), 0);
        EXPECT_EQ(buffer[0], '#');
    }
}

} // namespace
