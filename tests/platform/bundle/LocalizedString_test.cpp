/*
 * Checks the lookup of localized texts, first against small tables written to a scratch directory,
 * then against the table the program ships. The resource directory is state shared by the whole
 * process and LANG picks the language, so each test has to settle both before its first lookup;
 * the fixture does so in SetUp() and gives the directory back in TearDown(). The last test parses
 * the shipped file directly, which lets it see parse errors and compare the full set of keys.
 */
#include "platform/bundle/Bundle.h"
#include "platform/bundle/LocalizedString.h"
#include "platform/bundle/StringsFile.h"

#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class LocalizedStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this the language of whoever runs the tests would pick the table. It also clears
        // the value that the language test leaves behind.
        unsetenv("LANG");
        // The literal is split after \xA9 because a hex escape takes every hex digit that follows,
        // and c and d are hex digits.
        writeTable("en", "\"greeting\" = \"Hello\";\n\"long\" = \"ab\xC3\xA9" "cd\";\n\"blank\" = \" \";\n");
        Bundle::useResourceDirectory(m_scratch.path("resources"));
    }
    // The directory setting outlives the fixture object; left alone, it would point later tests at
    // this test's scratch directory.
    void TearDown() override { Bundle::useResourceDirectory(""); }

    void writeTable(const std::string& language, const std::string& text)
    {
        const std::string folder = m_scratch.path("resources/" + language + ".lproj");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Localizable.strings", std::ios::binary) << text;
    }

    static std::string lookUp(const char* key, int len = 500)
    {
        // One byte more than the lookup is told about: if the last x changes, the lookup wrote
        // past len.
        std::vector<char> out(static_cast<size_t>(len) + 1, 'x');
        nativeLocalizedString(key, out.data(), len);
        EXPECT_EQ(out[static_cast<size_t>(len)], 'x') << "wrote past len";
        // The length search is bounded by len, so a result without a terminator cannot make it
        // read on into the guard byte.
        return std::string(out.data(), strnlen(out.data(), static_cast<size_t>(len)));
    }

    ScratchDirectory m_scratch;
};

} // namespace

TEST_F(LocalizedStringTest, TextsMissingKeysAndCuts)
{
    EXPECT_EQ(lookUp("greeting"), "Hello");
    EXPECT_EQ(lookUp("blank"), " ");
    // A key the table lacks comes back as its own text.
    EXPECT_EQ(lookUp("IDS_NOT_THERE"), "IDS_NOT_THERE");
    // "ab" + U+00E9 (two bytes) + "cd": the cut never splits the two-byte character.
    struct Cut {
        int len;
        const char* text;
    };
    // The text is six bytes and len includes the terminator, so 7 holds it all. With 6, five bytes
    // fit: a, b, the two-byte character and c. With 4, three would fit, but the third is only half
    // a character, so the result is "ab", the same as with 3. With 1 there is room for the
    // terminator alone.
    for (const Cut& cut : {Cut{7, "ab\xC3\xA9" "cd"}, Cut{6, "ab\xC3\xA9" "c"}, Cut{5, "ab\xC3\xA9"}, Cut{4, "ab"},
                           Cut{3, "ab"}, Cut{1, ""}})
        EXPECT_EQ(lookUp("long", cut.len), cut.text) << cut.len;
    char untouched = 'x';
    // A length of 0 leaves no room even for a terminator, so nothing is written. A null key writes
    // nothing either, although one byte is available.
    nativeLocalizedString("greeting", &untouched, 0);
    EXPECT_EQ(untouched, 'x');
    nativeLocalizedString(nullptr, &untouched, 1);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(LocalizedStringTest, WithoutATableTheTextIsAllZeros)
{
    Bundle::useResourceDirectory(m_scratch.path("nowhere"));
    std::vector<char> out(16, 'x');
    nativeLocalizedString("greeting", out.data(), 16);
    // A missing table differs from a missing key: the key is not copied, and all 16 bytes are
    // cleared, not just the first.
    EXPECT_EQ(out, std::vector<char>(16, '\0'));
    // Here the missing table shows as an empty optional, which a caller can tell from a text.
    EXPECT_EQ(localizedText("greeting"), std::nullopt);
}

TEST_F(LocalizedStringTest, LanguageFromTheEnvironmentWithEnglishAsFallback)
{
    writeTable("de", "\"greeting\" = \"Hallo\";\n");
    struct Case {
        const char* lang;
        const char* text;
    };
    // The language is the part before the underscore, so de_DE.UTF-8 finds de.lproj. French and C
    // have no table here and fall back to English, as do an empty value and one that holds a path.
    for (const Case& c : {Case{"de_DE.UTF-8", "Hallo"}, Case{"de", "Hallo"}, Case{"fr_FR.UTF-8", "Hello"},
                          Case{"C.UTF-8", "Hello"}, Case{"../de", "Hello"}, Case{"", "Hello"}}) {
        // LANG changes between lookups in one process, so the language must not stay fixed at the
        // first lookup's choice.
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(lookUp("greeting"), c.text) << c.lang;
    }
}

TEST_F(LocalizedStringTest, ConcurrentFirstLookupsSeeOneTable)
{
    std::vector<std::thread> threads;
    // Each thread writes only the elements at its own index, and they are read after the joins, so
    // the vectors need no lock.
    std::vector<std::string> seen(8);
    std::vector<const Bundle::StringTable*> tables(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            // No lookup has been made since SetUp() set the directory, so the threads compete for
            // the first use of the table; the further rounds keep them overlapping.
            for (int round = 0; round < 100; ++round) {
                char out[32];
                nativeLocalizedString("greeting", out, sizeof out);
                seen[i] = out;
                tables[i] = Bundle::localizedStrings();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], "Hello");
        // Equal pointers show that the threads ended up sharing one table, not equal copies of it.
        EXPECT_EQ(tables[i], tables[0]);
    }
}

// The build copies resources/ next to the executable, where the lookup finds it by default.
TEST(BundleResources, TheShippedTableSitsNextToTheExecutable)
{
    unsetenv("LANG");
    Bundle::useResourceDirectory("");
    const std::string directory = Bundle::resourceDirectory();
    EXPECT_EQ(std::filesystem::path(directory).filename(), "resources");
    // /proc/self/exe is a link to the running program; canonical() resolves it, so the comparison
    // does not depend on the working directory.
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").parent_path(), std::filesystem::path(directory).parent_path());
    char out[500];
    nativeLocalizedString("CONNECTION_Connect", out, sizeof out);
    // This text proves that the table was read: without a table the result would be empty, and
    // without the entry it would be the key.
    EXPECT_STREQ(out, "Connect");
}

// Every key the shell looks up has a text, and the file reads without a fault.
TEST(BundleResources, TheShippedTableHoldsEveryKeyOfTheShell)
{
    const std::vector<unsigned char> bytes = readFileBytes(std::string(RESOURCES_DIR) + "/en.lproj/Localizable.strings");
    const StringsFile file = StringsFile::parse(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(file.error, "");
    const char* keys[] = {
        "IDS_CONNECTION_BROKEN_1", "IDS_CONNECTION_BROKEN_2", "IDS_CONNECTION_FAILED", "IDS_CONNECTION_FAILED_MULTI",
        "IDS_CONNECTION_SSL_UNSUPPORTED", "IDS_CONTACT", "IDS_HOST_MSG2", "IDS_QUERY_TRY_TO_RECONNECT_1",
        "IDS_QUERY_TRY_TO_RECONNECT_2", "IDS_SERVER_ADDR", "IDS_SERVER_NR", "IDS_SERVER_SPCFR_MISSING",
        "IDS_VER_MISMATCH", "EC_MAX_USERS_EXCEEDED", "EC_ADMIN_SHUTDOWN", "EC_SESSION_CREATION_FAILURE",
        "EC_AUTHENTICATION_FAILED", "EC_SERVER_DISCONNECTED", "EC_CONNECTION_NOT_ALLOWED", "EC_PTA_NOT_SUPPORTED",
        "EC_NO_DEPENDENT_SERVERS", "EC_LOCAL_PTA_NOT_SUPPORTED", "EC_PTA_FAILED",
        "EC_SESSION_OWNER_DISCONNECT_SUSPEND", "EC_SESSION_OWNER_DISCONNECT_TERMINATE",
        "EC_SESSION_SHADOW_RQST_RSP_NO", "EC_SESSION_SHADOW_RQST_RSP_NO_DCON", "EC_SESSION_SHADOW_RQST_RSP_NO_PGM",
        "EC_SESSION_SHADOW_RQST_RSP_NO_SDOWN_NOW", "EC_SESSION_SHADOW_RQST_RSP_NO_SDOWN_SOON",
        "EC_SESSION_SHADOW_RQST_RSP_NO_TMOUT", "EC_SESSION_SHADOW_VERSION_NOT_COMPATIBLE", "CONNECTION_Title",
        "CONNECTION_Cancel", "CONNECTION_Connect", "CONNECTION_HostAddress", "SSL_Title", "SSL_Caption",
        "SSL_Message", "SSL_WarningInfo", "SSL_ValidCompany", "SSL_InvalidCompany", "SSL_ValidDate",
        "SSL_InvalidDate", "SSL_ValidName", "SSL_InvalidName", "SSL_Proceed", "SSL_YES", "SSL_NO", "SSL_View",
        "SSL_View_Title", "SSL_View_IssuedTo", "SSL_View_IssuedBy", "SSL_View_ValidFrom", "SSL_View_ValidTo",
        "SSL_View_Field", "SSL_View_Value", "SSL_View_Data", "SSL_View_OK", "SSL_View_INSTALL",
        "APP_MENU_WINDOWS", "APP_MENU_UNTITLED",
    };
    for (const char* key : keys) {
        const auto found = file.entries.find(key);
        // This has to stop the test, because the next checks read through the iterator.
        ASSERT_NE(found, file.entries.end()) << key;
        EXPECT_FALSE(found->second.empty()) << key;
        // Only the setback formats and SSL_Message are formatted; the others are shown as text.
        if (std::string(key).rfind("IDS_", 0) != 0 && std::string(key) != "SSL_Message") {
            EXPECT_EQ(found->second.find('%'), std::string::npos) << key;
        }
    }
    // The first %s must also be the last percent sign, so no second conversion can follow or
    // precede it: "a %s b %d" would give 2 and 7 and fail.
    EXPECT_EQ(file.entries.at("SSL_Message").find("%s"), file.entries.at("SSL_Message").rfind('%'));
    // With every listed key found above, equal counts mean the file holds no entry missing from
    // the list. A text added to the table therefore needs its key added here.
    EXPECT_EQ(file.entries.size(), std::size(keys));
}
