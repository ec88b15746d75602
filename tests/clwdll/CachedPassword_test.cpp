#include "clwdll/ClientSideCachedPassword_UNIX.h"
#include "cs/component/CS_ProgramMonitor.h"

#include "tests/jutl/support/ScopedEnvironment.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Store = ClientSideCachedPassword;
namespace codes = corvane::msg::password;

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A home directory of its own, the program monitor with a recorder, and the Python view.
class CachedPasswordTest : public ::testing::Test {
protected:
    CachedPasswordTest() : m_home("HOME", m_scratch.path("home").c_str())
    {
        mkdir(m_scratch.path("home").c_str(), 0700);
    }
    static void SetUpTestSuite() { ASSERT_TRUE(CS_ProgramMonitor::init(0xFFFF, -1)); }

    std::string dataDirectory() const { return m_scratch.path("home/.zu-vovezu"); }

    void makeFixtures()
    {
        ASSERT_EQ(mkdir(dataDirectory().c_str(), 0700), 0);
        toolOutput({"python3", USER_FILES_SCRIPT, "make", dataDirectory()});
    }

    // A directory (the per-user one unless named) as Python sees it: mode 0700, exactly the
    // named entries, the written ones 0600 and holding their blob.
    void expectFiles(const std::map<std::string, std::string>& files) { expectFiles(dataDirectory(), files); }
    void expectFiles(const std::string& directory, const std::map<std::string, std::string>& files)
    {
        std::string json = "{";
        for (const auto& [name, blob] : files)
            json += (json.size() > 1 ? ", \"" : "\"") + name + "\": \"" + blob + "\"";
        json += "}";
        const std::vector<unsigned char> said = toolOutput({"python3", USER_FILES_SCRIPT, "check", directory, json});
        EXPECT_EQ(std::string(said.begin(), said.end()), "");
    }

    struct Got {
        bool ok;
        unsigned int error;
        std::string bytes;
        bool hadBuffer;
    };
    Got get(const char* host)
    {
        _CRYPTOAPI_BLOB blob;
        unsigned int error = 0;
        const bool ok = m_store.getCachedPassword(host, &blob, error);
        Got got{ok, error, std::string(reinterpret_cast<char*>(blob.pbData), blob.cbData), blob.pbData != nullptr};
        if (!ok) {
            EXPECT_TRUE(blob.cbData == 0 && blob.pbData == nullptr) << host;
        }
        m_store.freeCryptoBuffer(blob.pbData);
        return got;
    }
    std::pair<bool, unsigned int> set(const char* host, const std::string& bytes)
    {
        std::string copy = bytes;
        _CRYPTOAPI_BLOB blob{static_cast<unsigned int>(copy.size()), reinterpret_cast<unsigned char*>(copy.data())};
        unsigned int error = 0;
        const bool ok = m_store.setCachedPassword(host, &blob, error);
        return {ok, error};
    }

    ScratchDirectory m_scratch;
    ScopedEnvironment m_home;
    SituationRecorder::Installed m_recorder;
    ClientSideCachedPassword_UNIX m_store;
};

} // namespace

// The edge list as one table over fixtures that Python wrote, then the directory read back by
// Python: every written file 0600 with struct('<I') length and the exact bytes, no temporaries.
TEST_F(CachedPasswordTest, EdgeListAgainstPython)
{
    makeFixtures();
    struct GetCase {
        const char* host;
        bool ok;
        unsigned int error;
        const char* bytes;
    };
    const GetCase gets[] = {
        {"empty", true, 0, ""},
        {"short", false, codes::LengthShort, ""},
        {"lying", false, codes::BlobShort, ""},
        {"huge", false, codes::BlobShort, ""},
        {"extra", true, 0, "abc"},
        {"nofile", false, codes::GetOpenFailed, ""},
    };
    for (const GetCase& c : gets) {
        const Got got = get(c.host);
        EXPECT_EQ(got.ok, c.ok) << c.host;
        EXPECT_EQ(got.error, c.error) << c.host;
        EXPECT_EQ(got.bytes, c.bytes) << c.host;
    }
    // A file holding length 0 is a valid empty blob with a buffer of its own.
    EXPECT_TRUE(get("empty").hadBuffer);
    EXPECT_FALSE(m_recorder->withId(codes::GetOpenFailed).empty());

    const std::string secret("s\0cret\xff", 7);
    EXPECT_EQ(set("Host1", secret), std::make_pair(true, 0u));
    EXPECT_EQ(get("Host1").bytes, secret);
    EXPECT_EQ(set("wide", "new"), std::make_pair(true, 0u));
    // A set without bytes fails and leaves the old blob.
    _CRYPTOAPI_BLOB noBytes{0, nullptr};
    unsigned int error = 0;
    EXPECT_FALSE(m_store.setCachedPassword("extra", &noBytes, error));
    EXPECT_EQ(error, codes::BlobWithoutBytes);
    EXPECT_EQ(get("extra").bytes, "abc");
    error = 0;
    EXPECT_FALSE(m_store.setCachedPassword("extra", nullptr, error));
    EXPECT_EQ(error, codes::SetNullBlob);

    EXPECT_TRUE(m_store.hasCachedPassword("Host1"));
    EXPECT_FALSE(m_store.hasCachedPassword("host1"));
    EXPECT_TRUE(m_store.deleteCachedPassword("nofile"));
    EXPECT_EQ(set("gone", "x"), std::make_pair(true, 0u));
    EXPECT_TRUE(m_store.deleteCachedPassword("gone"));
    EXPECT_FALSE(m_store.hasCachedPassword("gone"));

    expectFiles({{"empty.dat", "fixture"}, {"short.dat", "fixture"}, {"lying.dat", "fixture"},
                 {"huge.dat", "fixture"}, {"extra.dat", "fixture"}, {"Host1.dat", hex(secret)},
                 {"wide.dat", hex("new")}});
}

// Host names that would leave the directory, or name it, stay single entries inside it.
TEST_F(CachedPasswordTest, HostNamesStayInsideTheDirectory)
{
    struct Case {
        const char* host;
        const char* file;
    };
    const Case cases[] = {
        {"../x", "..%2Fx.dat"}, {"a/b", "a%2Fb.dat"}, {".", "%2E.dat"}, {"..", "%2E%2E.dat"},
        {"50%", "50%25.dat"},   {"tab\there", "tab%09here.dat"}, {"10.1.2.3", "10.1.2.3.dat"},
        {"[fe80::1]", "[fe80::1].dat"},
    };
    std::map<std::string, std::string> files;
    for (const Case& c : cases) {
        EXPECT_EQ(set(c.host, c.host), std::make_pair(true, 0u)) << c.host;
        EXPECT_EQ(get(c.host).bytes, c.host);
        files[c.file] = hex(c.host);
    }
    expectFiles(files);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_scratch.path("home")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(CachedPasswordTest, WithoutHomeEveryOperationFailsAtThePath)
{
    ScopedEnvironment noHome("HOME", nullptr);
    EXPECT_FALSE(m_store.hasCachedPassword("h"));
    EXPECT_EQ(set("h", "x"), std::make_pair(false, unsigned(codes::HomeUnknown)));
    EXPECT_EQ(get("h").error, codes::HomeUnknown);
    EXPECT_FALSE(m_store.deleteCachedPassword("h"));
    // Each failed path step names its own code; set and get add theirs with it as argument.
    const auto outer = m_recorder->withId(codes::SetPathFailed);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].numbers, std::vector<long long>{codes::HomeUnknown});
    EXPECT_EQ(m_recorder->withId(codes::HasPathFailed).size(), 1u);
    EXPECT_EQ(m_recorder->withId(codes::DeletePathFailed).size(), 1u);
    expectFiles(m_scratch.path("home"), {});
}

TEST_F(CachedPasswordTest, MissingDirectoryIsMadePrivateAndAWideOneTightened)
{
    EXPECT_EQ(get("h").error, codes::GetOpenFailed);
    struct stat info{};
    ASSERT_EQ(lstat(dataDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(chmod(dataDirectory().c_str(), 0755), 0);
    EXPECT_EQ(set("h", "x"), std::make_pair(true, 0u));
    expectFiles({{"h.dat", hex("x")}});
}

// A linked per-user directory, or one of another user, is refused: nothing is read or written
// through it. (CI runs as root, so refusals come from links and owners, not modes.)
TEST_F(CachedPasswordTest, LinkedDirectoryIsRefused)
{
    const std::string elsewhere = m_scratch.path("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    writeFileBytes(elsewhere + "/h.dat", {1, 0, 0, 0, 'x'});
    ASSERT_EQ(symlink(elsewhere.c_str(), dataDirectory().c_str()), 0);
    EXPECT_EQ(set("h", "new"), std::make_pair(false, unsigned(codes::DataDirectoryFailed)));
    EXPECT_EQ(get("h").error, codes::DataDirectoryFailed);
    EXPECT_FALSE(m_store.hasCachedPassword("h"));
    EXPECT_FALSE(m_store.deleteCachedPassword("h"));
    EXPECT_EQ(readFileBytes(elsewhere + "/h.dat"), (std::vector<unsigned char>{1, 0, 0, 0, 'x'}));
    expectFiles(elsewhere, {{"h.dat", "fixture"}});
}

TEST_F(CachedPasswordTest, DirectoryOfAnotherUserIsRefused)
{
    ASSERT_EQ(mkdir(dataDirectory().c_str(), 0700), 0);
    if (chown(dataDirectory().c_str(), geteuid() + 1, getegid()) != 0)
        GTEST_SKIP() << "giving the directory another owner needs root";
    EXPECT_EQ(set("h", "new"), std::make_pair(false, unsigned(codes::DataDirectoryFailed)));
    expectFiles({});
}

// A link where the file would be is not followed for reading, and writing replaces the link
// itself; a directory there can be neither read nor replaced, and a FIFO is not read.
TEST_F(CachedPasswordTest, FilesAreNeverReachedThroughLinks)
{
    ASSERT_EQ(mkdir(dataDirectory().c_str(), 0700), 0);
    const std::string target = m_scratch.path("target.dat");
    writeFileBytes(target, {1, 0, 0, 0, 'x'});
    ASSERT_EQ(symlink(target.c_str(), (dataDirectory() + "/h.dat").c_str()), 0);
    EXPECT_EQ(get("h").error, codes::GetOpenFailed);
    EXPECT_FALSE(m_store.hasCachedPassword("h"));
    EXPECT_EQ(set("h", "new"), std::make_pair(true, 0u));
    EXPECT_EQ(readFileBytes(target), (std::vector<unsigned char>{1, 0, 0, 0, 'x'}));

    ASSERT_EQ(mkdir((dataDirectory() + "/d.dat").c_str(), 0700), 0);
    EXPECT_EQ(get("d").error, codes::GetOpenFailed);
    EXPECT_EQ(set("d", "new"), std::make_pair(false, unsigned(codes::BlobNotWritten)));
    // A FIFO would block an ordinary open until someone writes to it.
    ASSERT_EQ(mkfifo((dataDirectory() + "/f.dat").c_str(), 0600), 0);
    EXPECT_EQ(get("f").error, codes::GetOpenFailed);
    EXPECT_FALSE(m_store.hasCachedPassword("f"));
    expectFiles({{"h.dat", hex("new")}, {"d.dat", "fixture"}, {"f.dat", "fixture"}});
}

// A write that fails midway (the file size limit) leaves the old blob and no temporary.
TEST_F(CachedPasswordTest, WriteFailingMidwayKeepsTheOldBlob)
{
    EXPECT_EQ(set("h", "old"), std::make_pair(true, 0u));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = set("h", std::string(100, 'n'));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(result, std::make_pair(false, unsigned(codes::BlobNotWritten)));
    const auto failures = m_recorder->withId(codes::BlobNotWritten);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].numbers, std::vector<long long>{EFBIG});
    EXPECT_EQ(get("h").bytes, "old");
    expectFiles({{"h.dat", hex("old")}});
}
