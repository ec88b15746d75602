#include "platform/bundle/StringsFile.h"

#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using Entries = std::map<std::string, std::string>;

TEST(StringsFile, EntriesCommentsAndEscapes)
{
    struct Case {
        const char* name;
        std::string text;
        Entries entries;
    };
    const Case cases[] = {
        {"plain", "\"a\" = \"b\";", {{"a", "b"}}},
        {"blanks anywhere", " \n\t\"a\"\n=\r\n\"b\"  ;\n\"c\"=\"\";", {{"a", "b"}, {"c", ""}}},
        {"comments", "/* one\n two */ \"a\" /* x */ = // to the end\n \"b\"; // last", {{"a", "b"}}},
        {"comment marks inside texts", "\"a/*\" = \"//b\";", {{"a/*", "//b"}}},
        {"escapes", R"("k\"" = "q\" bs\\ nl\n tab\t cr\r ap\'";)", {{"k\"", "q\" bs\\ nl\n tab\t cr\r ap'"}}},
        {"unicode escapes", R"("u" = "\U00e9\u20AC\Ud83d\Ude00";)", {{"u", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}}},
        {"UTF-8 text and byte-order mark", "\xEF\xBB\xBF\"\xC3\xA4\" = \"\xE6\x97\xA5\";", {{"\xC3\xA4", "\xE6\x97\xA5"}}},
        {"later entry wins", "\"a\" = \"1\"; \"a\" = \"2\";", {{"a", "2"}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        const StringsFile file = StringsFile::parse(c.text);
        EXPECT_EQ(file.error, "") << c.name;
        EXPECT_EQ(file.entries, c.entries) << c.name;
    }
}

TEST(StringsFile, FaultsNameTheirLineAndKeepWhatCameBefore)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"no semicolon", "\"a\" = \"b\";\n\"c\" = \"d\"\n", "line 3: ';' expected"},
        {"no equals sign", "\"a\" = \"b\";\n\"c\" \"d\";", "line 2: '=' expected"},
        {"open text", "\"a\" = \"b\";\n\"c\" = \"d", "line 2: text not closed"},
        {"open comment", "\"a\" = \"b\";\n/* \"c\" = \"d\";", "line 2: comment not closed"},
        {"unknown escape", "\"a\" = \"b\";\n\"c\" = \"\\q\";", "line 2: unknown escape"},
        {"short unicode escape", "\"a\" = \"b\";\n\"c\" = \"\\U12\";", "line 2: \\U needs four hexadecimal digits"},
        {"lone surrogate", "\"a\" = \"b\";\n\"c\" = \"\\Ud800x\";", "line 2: unpaired surrogate in \\U escape"},
        {"bare word", "\"a\" = \"b\";\nc = \"d\";", "line 2: quoted text expected"},
        {"malformed UTF-8", "\"a\" = \"b\";\n\"c\" = \"\xC3(\";", "line 2: not UTF-8"},
        {"overlong UTF-8", "\"a\" = \"b\";\n\"c\" = \"\xC0\xAF\";", "line 2: not UTF-8"},
    };
    for (const Case& c : cases) {
        const StringsFile file = StringsFile::parse(c.text);
        EXPECT_EQ(file.error, c.error) << c.name;
        EXPECT_EQ(file.entries, (Entries{{"a", "b"}})) << c.name;
    }
}

// iconv makes the UTF-16 forms of a UTF-8 file; both byte orders read back to the same entries.
TEST(StringsFile, Utf16InBothByteOrdersAsIconvWritesIt)
{
    ScratchDirectory scratch;
    const std::string utf8 = "/* \xE2\x82\xAC */\n\"caf\xC3\xA9\" = \"\xF0\x9F\x98\x80 \\\"x\\\"\";\n\"b\" = \"2\";\n";
    writeFileBytes(scratch.path("utf8.strings"), std::vector<unsigned char>(utf8.begin(), utf8.end()));
    const Entries expected{{"caf\xC3\xA9", "\xF0\x9F\x98\x80 \"x\""}, {"b", "2"}};
    struct Form {
        const char* encoding;
        std::string mark;
    };
    for (const Form& form : {Form{"UTF-16LE", "\xFF\xFE"}, Form{"UTF-16BE", "\xFE\xFF"}}) {
        const std::vector<unsigned char> converted
            = toolOutput({"iconv", "-f", "UTF-8", "-t", form.encoding, scratch.path("utf8.strings")});
        const std::string bytes = form.mark + std::string(converted.begin(), converted.end());
        const StringsFile file = StringsFile::parse(bytes);
        EXPECT_EQ(file.error, "") << form.encoding;
        EXPECT_EQ(file.entries, expected) << form.encoding;
        // Cut in the middle of a code unit, or a high surrogate without its low half.
        EXPECT_EQ(StringsFile::parse(bytes.substr(0, bytes.size() - 1)).error, "malformed UTF-16");
    }
    EXPECT_EQ(StringsFile::parse(std::string("\xFF\xFE\x3D\xD8\x41\x00", 6)).error, "malformed UTF-16");
}
