/*
 * Checks how GetUUID, GetCachedUUID and SaveUUID share one ClientID.dat under HOME: the first id
 * is written and later calls return it, a damaged file is replaced, and without a usable directory
 * an id is still returned but not stored. The fixture points HOME into a scratch directory for
 * each test, and a Python script reads the file independently of the C++ code.
 */
#include "clwdll/ClientId.h"

#include "tests/jutl/support/ScopedEnvironment.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ClientIdTest : public ::testing::Test {
protected:
    ClientIdTest() : m_home("HOME", m_scratch.path("home").c_str())
    {
        std::filesystem::create_directory(m_scratch.path("home"));
    }

    std::string idFile() const { return m_scratch.path("home/.zu-vovezu/ClientID.dat"); }

    // The id as Python reads it: struct('<I') length 36, a text that uuid.UUID gives back as is.
    std::string pythonId()
    {
        const std::vector<unsigned char> text = toolOutput({"python3", USER_FILES_SCRIPT, "id", idFile()});
        return std::string(text.begin(), text.end());
    }

    // Must stay declared before m_home: members are initialized in declaration order, and m_home's
    // value is built from this directory's path.
    ScratchDirectory m_scratch;
    ScopedEnvironment m_home;
};

} // namespace

TEST_F(ClientIdTest, TheFirstIdIsSavedAndReportedAgain)
{
    const UTL_String id = GetUUID();
    EXPECT_EQ(std::string(id.c_str()).size(), 36u);
    EXPECT_EQ(pythonId(), id.c_str());
    EXPECT_EQ(std::string(GetUUID().c_str()), id.c_str());
    UTL_String cached;
    ASSERT_TRUE(GetCachedUUID(cached));
    EXPECT_EQ(std::string(cached.c_str()), id.c_str());
    struct stat info{};
    ASSERT_EQ(lstat(m_scratch.path("home/.zu-vovezu").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A length larger than the text (up to 4 GB) is caught before anything is sized; a new id is
// made and the file rewritten.
TEST_F(ClientIdTest, ALyingLengthGivesANewIdAndARewrittenFile)
{
    ASSERT_EQ(mkdir(m_scratch.path("home/.zu-vovezu").c_str(), 0700), 0);
    const std::string old = "01234567-89ab-cdef-0123-456789abcdef";
    for (unsigned char top : {0x00, 0xFF}) {
        // The length is little-endian: 64 00 00 00 is 100, and with FF on top it is 0xFF000064,
        // both more than the 36 bytes that follow. The explicit count of 3 keeps the zero bytes,
        // at which a plain C string would end.
        const std::string bytes = std::string("\x64\0\0", 3) + static_cast<char>(top) + old;
        writeFileBytes(idFile(), std::vector<unsigned char>(bytes.begin(), bytes.end()));
        UTL_String cached;
        EXPECT_FALSE(GetCachedUUID(cached));
        const UTL_String id = GetUUID();
        EXPECT_NE(std::string(id.c_str()), old);
        EXPECT_EQ(pythonId(), id.c_str());
    }
}

TEST_F(ClientIdTest, WithoutHomeEachCallMakesAnIdAndSavesNothing)
{
    ScopedEnvironment noHome("HOME", nullptr);
    UTL_String cached;
    EXPECT_FALSE(GetCachedUUID(cached));
    UTL_String first = GetUUID();
    EXPECT_EQ(std::string(first.c_str()).size(), 36u);
    // With no file to read back, the second call cannot repeat the first id.
    EXPECT_NE(std::string(GetUUID().c_str()), first.c_str());
    EXPECT_FALSE(SaveUUID(first));
    EXPECT_FALSE(std::filesystem::exists(idFile()));
}

TEST_F(ClientIdTest, ALinkedDataDirectoryIsNotUsed)
{
    const std::string elsewhere = m_scratch.path("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), m_scratch.path("home/.zu-vovezu").c_str()), 0);
    UTL_String id = GetUUID();
    EXPECT_EQ(std::string(id.c_str()).size(), 36u);
    EXPECT_FALSE(SaveUUID(id));
    // An empty target shows that neither GetUUID nor SaveUUID wrote through the link.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}
