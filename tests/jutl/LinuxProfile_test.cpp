/*
 * Checks the ini file class by writing small files, loading them and comparing lookups or the
 * saved text. Sections and keys match without regard to case, and texts are cut to 255 characters.
 * Save writes a normalised form rather than the original bytes, so the expected outputs also show
 * what loading drops.
 */
#include "jutl/LinuxProfile.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

void writeFile(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LinuxProfile, LoadAndSaveKeepTheFilesShape)
{
    TemporaryDirectory dir;
    // Blank lines, trailing comments, the line without a key and the empty header are dropped,
    // while whole-line comments and plain text stay. As "[ ]" opens no section, Port still belongs
    // to Server.
    writeFile(dir.file("in.ini"),
              "top = level ; before any header\n"
              "\n"
              "  [Server]  \n"
              "; a comment line\n"
              "Host  =  example.org  ; the host\n"
              "=no key\n"
              "just text\n"
              "[ ]\n"
              "Port=491\n"
              "[Other]\n"
              "k=v\n");
    LinuxProfile profile;
    ASSERT_TRUE(profile.Load(dir.file("in.ini").c_str()));
    ASSERT_TRUE(profile.Save(dir.file("out.ini").c_str()));
    // A blank line follows each named section, but not the keys before the first header.
    EXPECT_EQ(readFile(dir.file("out.ini")),
              "top=level\n"
              "[Server]\n"
              "; a comment line\n"
              "Host=example.org\n"
              "just text\n"
              "Port=491\n"
              "\n"
              "[Other]\n"
              "k=v\n"
              "\n");
}

TEST(LinuxProfile, LookupsIgnoreCaseAndFallBackToTheTrimmedDefault)
{
    TemporaryDirectory dir;
    writeFile(dir.file("p.ini"), "[Server]\nHost=example.org\nPort=491\nBad=x12\n; Hidden=1\n");
    LinuxProfile profile;
    ASSERT_TRUE(profile.Load(dir.file("p.ini").c_str()));
    char value[LinuxProfile::kMaxText + 1];
    EXPECT_TRUE(profile.GetString("server", "HOST", "none", value));
    EXPECT_STREQ(value, "example.org");
    // False means that the key was not found; value is filled all the same, with the trimmed
    // default, or with an empty text when the default is null.
    EXPECT_FALSE(profile.GetString("Server", "Missing", "  fallback \t", value));
    EXPECT_STREQ(value, "fallback");
    EXPECT_FALSE(profile.GetString("Nowhere", "Host", nullptr, value));
    EXPECT_STREQ(value, "");
    // A commented-out entry is kept in the file but cannot be looked up as a key.
    EXPECT_FALSE(profile.GetString("Server", "; Hidden", nullptr, value));
    const std::string longDefault(400, 'd');
    // The default is cut like any value: 255 of its 400 characters arrive.
    EXPECT_FALSE(profile.GetString("Server", "Missing", longDefault.c_str(), value));
    EXPECT_EQ(std::string(value), std::string(255, 'd'));

    int number = -1;
    EXPECT_TRUE(profile.GetInt("SERVER", "port", &number));
    EXPECT_EQ(number, 491);
    // The key exists, so the result is true although x12 is no number and gives 0.
    EXPECT_TRUE(profile.GetInt("Server", "Bad", &number));
    EXPECT_EQ(number, 0);
    number = 7;
    // A missing key leaves the caller's number alone, so a default can be set beforehand.
    EXPECT_FALSE(profile.GetInt("Server", "Missing", &number));
    EXPECT_EQ(number, 7);
}

TEST(LinuxProfile, PutReplacesOrAppends)
{
    TemporaryDirectory dir;
    LinuxProfile profile;
    EXPECT_TRUE(profile.PutString("A", "k", "1"));
    // Replaces the first entry, which keeps its spelling: the file shows [A] and k, with the value
    // 2.
    EXPECT_TRUE(profile.PutString("a", "K", "2"));
    EXPECT_TRUE(profile.PutInt("B", "n", -5));
    EXPECT_TRUE(profile.PutString("A", "other", std::string(300, 'v').c_str()));
    EXPECT_FALSE(profile.PutString(nullptr, "k", "v"));
    ASSERT_TRUE(profile.Save(dir.file("out.ini").c_str()));
    EXPECT_EQ(readFile(dir.file("out.ini")), "[A]\nk=2\nother=" + std::string(255, 'v') + "\n\n[B]\nn=-5\n\n");
}

TEST(LinuxProfile, RepeatedSectionsAreSearchedInOrder)
{
    TemporaryDirectory dir;
    writeFile(dir.file("twice.ini"), "[A]\nx=1\n[a]\nk=old\n");
    LinuxProfile profile;
    ASSERT_TRUE(profile.Load(dir.file("twice.ini").c_str()));
    char value[LinuxProfile::kMaxText + 1];
    // The first [A] has no k, so the search goes on to the second.
    EXPECT_TRUE(profile.GetString("A", "k", nullptr, value));
    EXPECT_STREQ(value, "old");
    // k is replaced where it was found, in the second section; y is in neither and goes to the
    // first.
    EXPECT_TRUE(profile.PutString("A", "k", "new"));
    EXPECT_TRUE(profile.PutString("A", "y", "2"));
    ASSERT_TRUE(profile.Save(dir.file("out.ini").c_str()));
    EXPECT_EQ(readFile(dir.file("out.ini")), "[A]\nx=1\ny=2\n\n[a]\nk=new\n\n");
}

TEST(LinuxProfile, LongLinesAreReadInPiecesAndMissingFilesFail)
{
    TemporaryDirectory dir;
    const std::string value(300, 'x');
    writeFile(dir.file("long.ini"), "[S]\nkey=" + value + "\n");
    LinuxProfile profile;
    ASSERT_TRUE(profile.Load(dir.file("long.ini").c_str()));
    char text[LinuxProfile::kMaxText + 1];
    ASSERT_TRUE(profile.GetString("S", "key", nullptr, text));
    EXPECT_EQ(std::string(text), std::string(251, 'x'));  // 255 characters with "key="

    LinuxProfile empty;
    EXPECT_FALSE(empty.Load(dir.file("missing.ini").c_str()));
    writeFile(dir.file("keys-only.ini"), "a=1\n");
    // Without any section header Load reports false, yet the key has been read and is found under
    // the empty section name.
    EXPECT_FALSE(empty.Load(dir.file("keys-only.ini").c_str()));
    EXPECT_TRUE(empty.GetString("", "a", nullptr, text));
    // Save does not create the missing directory.
    EXPECT_FALSE(empty.Save((dir.path() / "no-such-dir" / "x.ini").c_str()));
}

TEST(LinuxProfile, SingleLineOperations)
{
    EXPECT_TRUE(LinuxProfile::HasSection("[Name] ; note"));
    EXPECT_FALSE(LinuxProfile::HasSection("; [Name]"));
    // The comment is cut off first, which takes the closing bracket with it.
    EXPECT_FALSE(LinuxProfile::HasSection("[Name ; ]"));
    EXPECT_EQ(LinuxProfile::GetSection("[  Name  ]"), "Name");
    EXPECT_TRUE(LinuxProfile::HasKey("key = value"));
    EXPECT_FALSE(LinuxProfile::HasKey("text ; a=b"));
    EXPECT_EQ(LinuxProfile::GetKey("  key   =  value  ; note"), "key");
    EXPECT_EQ(LinuxProfile::GetValue("  key   =  value  ; note"), "value");
    // The first equals sign divides key and value; later ones belong to the value.
    EXPECT_EQ(LinuxProfile::GetValue("key=a=b"), "a=b");
    // Cuts at the first semicolon and leaves the blank before it; trimming is a separate step.
    EXPECT_EQ(LinuxProfile::RemoveComments("a ; b ; c"), "a ");
    // Blanks, tabs and line ends go from both ends, while the blank inside stays.
    EXPECT_EQ(LinuxProfile::RemoveInvalidChars(" \t a b \r\n"), "a b");
}

} // namespace
