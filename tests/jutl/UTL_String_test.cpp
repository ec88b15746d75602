/*
 * Pins down a string class that stores text either as UTF-8 bytes (width 1) or as wide characters
 * (width 4) and converts between them on demand. Most tests therefore run an operation in both
 * widths or mix them. The program exports a string loader of its own, which loadString finds
 * through a handle to the program itself. Errors arrive as UTL_Exception codes, and expectCode
 * turns them into plain numbers that a test can compare.
 */
#include "jutl/LookAlikes.h"
#include "jutl/UTL_Exception.h"
#include "jutl/UTL_String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <string>

// The test program is its own string resource module (its symbols are exported).
extern "C" int VRLoadStringW(unsigned int id, wchar_t* buffer, int size)
{
    switch (id) {
    case 1: {
        // Copies at most size characters and writes no terminator, so the caller must end the text
        // by the returned count. The text has 7 characters: size 64 gives 7, size 3 gives "Hel"
        // and 3.
        const wchar_t text[] = L"Hello \u00e9";
        const int n = std::min<int>(size, static_cast<int>(std::wcslen(text)));
        std::wmemcpy(buffer, text, static_cast<size_t>(n));
        return n;
    }
    case 2:  // a loader that claims more than it was allowed to write
        // The write stays within size; only the returned count is too large.
        std::wmemset(buffer, L'x', static_cast<size_t>(size));
        return size + 1000;
    default:
        return 0;
    }
}

namespace {

// Runs the action and returns the code of the UTL_Exception it throws, or 0 if it ends normally. A
// throw that fails to happen thus shows as a mismatch, since the tests expect nonzero codes.
// Exceptions of other types pass through to the test framework.
int expectCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const UTL_Exception& e) {
        return e.getCode();
    }
    return 0;
}

TEST(UTL_String, ConstructionGivesWidthAndText)
{
    // An empty string has width 1, and a null pointer of either character type gives an empty
    // string.
    EXPECT_EQ(UTL_String().width(), 1);
    EXPECT_EQ(UTL_String().length(), 0u);
    EXPECT_STREQ(UTL_String().c_str(), "");
    EXPECT_STREQ(UTL_String().w_str(), L"");
    EXPECT_EQ(UTL_String(static_cast<const char*>(nullptr)).length(), 0u);
    EXPECT_EQ(UTL_String(static_cast<const wchar_t*>(nullptr)).length(), 0u);

    const UTL_String narrow("abc");
    EXPECT_EQ(narrow.width(), 1);
    EXPECT_STREQ(narrow.w_str(), L"abc");
    // The accented letter is one wide character but two UTF-8 bytes, so the same text has length 4
    // in width 4 and length 5 in width 1. Without an argument, length() counts in the string's own
    // width.
    const UTL_String wide(L"caf\u00e9");
    EXPECT_EQ(wide.width(), 4);
    EXPECT_EQ(wide.length(), 4u);
    EXPECT_STREQ(wide.c_str(), "caf\xc3\xa9");
    EXPECT_EQ(wide.length(1), 5u);
    EXPECT_EQ(wide.length(4), 4u);
    EXPECT_EQ(UTL_String("caf\xc3\xa9").length(4), 4u);

    EXPECT_STREQ(UTL_String(-42).c_str(), "-42");
    EXPECT_EQ(UTL_String(" 17x").atoi(), 17);
}

TEST(UTL_String, FormattedConstructorsCutToTheirSize)
{
    // The first argument is the size including the terminator: 4 leaves room for "abc", and 0
    // leaves room for nothing.
    EXPECT_STREQ(UTL_String(32ul, "%s-%d", "id", 7).c_str(), "id-7");
    EXPECT_STREQ(UTL_String(4ul, "%s", "abcdef").c_str(), "abc");
    EXPECT_EQ(UTL_String(0ul, "%s", "abcdef").length(), 0u);

    // In the wide format %s takes wide text, unlike standard wprintf where it takes bytes, and %hs
    // takes UTF-8 bytes that are converted.
    const UTL_String wide(64ul, L"%s/%hs/%d", L"w\u00e9", "n\xc3\xa9", 5);
    EXPECT_EQ(wide.width(), 4);
    EXPECT_STREQ(wide.w_str(), L"w\u00e9/n\u00e9/5");
    EXPECT_STREQ(UTL_String(4ul, L"%s", L"abcdef").w_str(), L"abc");
}

TEST(UTL_String, ConvertedFormStaysValidUntilTheStringChanges)
{
    // The string keeps its converted form, so a second c_str() must return the same pointer.
    // Otherwise an expression that calls it twice, like the concatenation below, could read memory
    // that the second call had released.
    UTL_String wide(L"first \u00e9");
    const char* a = wide.c_str();
    const char* b = wide.c_str();
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(wide.c_str()) + wide.c_str(), "first \xc3\xa9" "first \xc3\xa9");
    EXPECT_STREQ(a, "first \xc3\xa9");

    UTL_String narrow("x\xc3\xa9");
    const wchar_t* w = narrow.w_str();
    // Asking for the length in the other width must not disturb the converted form already handed
    // out as w.
    EXPECT_EQ(narrow.length(4), 2u);
    EXPECT_EQ(w, narrow.w_str());
    EXPECT_STREQ(w, L"x\u00e9");

    // Each change has to drop the kept conversion, or c_str() and w_str() would go on returning
    // the earlier text. The pointers taken above are not used after this point.
    wide += UTL_String(" more");
    EXPECT_STREQ(wide.c_str(), "first \xc3\xa9 more");
    wide = UTL_String("narrow now");
    EXPECT_STREQ(wide.w_str(), L"narrow now");
}

TEST(UTL_String, UnconvertibleTextThrowsItsCode)
{
    // The byte 0xFF cannot occur in UTF-8. The constructor accepts it all the same, and the error
    // comes only when a conversion is asked for.
    const UTL_String badNarrow("ok\xff");
    EXPECT_EQ(expectCode([&] { badNarrow.w_str(); }), 1);
    EXPECT_EQ(expectCode([&] { badNarrow.length(4); }), 1);
    // A lone surrogate is no character and has no UTF-8 form, so the conversion fails with 13.
    // Length 2 is neither of the two widths and gives 15 instead.
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xDC00), 0};
    const UTL_String badWide(surrogate);
    EXPECT_EQ(expectCode([&] { badWide.c_str(); }), 13);
    EXPECT_EQ(expectCode([&] { badWide.length(1); }), 13);
    EXPECT_EQ(expectCode([&] { badWide.length(2); }), 15);
    // The string stays usable in its own width.
    EXPECT_EQ(badNarrow.length(1), 3u);
    EXPECT_EQ(badWide.length(4), 2u);
}

TEST(UTL_String, CopyKeepsTheNativeWidth)
{
    const UTL_String wide(L"abc");
    UTL_String copy(wide);
    EXPECT_EQ(copy.width(), 4);
    UTL_String assigned("long narrow text");
    assigned = wide;
    EXPECT_EQ(assigned.width(), 4);
    EXPECT_STREQ(assigned.w_str(), L"abc");
    // Assigning an empty wide string gives width 1, although both sides were wide before.
    assigned = UTL_String(L"");
    EXPECT_EQ(assigned.width(), 1);
    EXPECT_EQ(assigned.length(), 0u);
    UTL_String moved(std::move(copy));
    EXPECT_STREQ(moved.w_str(), L"abc");
}

TEST(UTL_String, EqualityComparesNarrowFormsAcrossWidths)
{
    // Strings of different width must be compared after conversion. Comparing their own lengths
    // first would reject the next pair, with 2 against 1.
    EXPECT_EQ(UTL_String("abc"), UTL_String(L"abc"));
    EXPECT_EQ(UTL_String("\xc3\xa9"), UTL_String(L"\u00e9"));  // 2 bytes against 1 character
    EXPECT_EQ(UTL_String(L"\u00e9t\u00e9"), UTL_String("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(UTL_String(), UTL_String(L""));
    EXPECT_FALSE(UTL_String("abc") == UTL_String("abcd"));
    EXPECT_FALSE(UTL_String(L"abc") == UTL_String("abd"));
    EXPECT_FALSE(UTL_String("") == UTL_String(L"a"));
    EXPECT_TRUE(UTL_String("abc") != UTL_String("ab"));
}

TEST(UTL_String, ConcatenationTakesTheLeftWidth)
{
    // The right operand is converted to the width of the left one. A plain literal on the left
    // decides in the same way: char gives 1, wchar_t gives 4.
    const UTL_String joined = UTL_String(L"abc") + UTL_String("de");
    EXPECT_EQ(joined.width(), 4);
    EXPECT_STREQ(joined.w_str(), L"abcde");
    const UTL_String narrow = UTL_String("x") + UTL_String(L"\u20ac");
    EXPECT_EQ(narrow.width(), 1);
    EXPECT_STREQ(narrow.c_str(), "x\xe2\x82\xac");
    EXPECT_EQ(("pre" + UTL_String(L"fix")).width(), 1);
    EXPECT_EQ((L"pre" + UTL_String("fix")).width(), 4);
    UTL_String grown("a");
    grown += UTL_String();
    grown += "b";
    EXPECT_STREQ(grown.c_str(), "ab");
}

TEST(UTL_String, OrderServesAsMapKey)
{
    std::map<UTL_String, int> map;
    map[UTL_String("beta")] = 2;
    map[UTL_String("alpha")] = 1;
    map[UTL_String("gamma")] = 3;
    // Neither "alpha" is less than the other, so the map finds the existing entry and overwrites
    // it: the size stays 3 and the value becomes 4.
    map[UTL_String("alpha")] = 4;
    ASSERT_EQ(map.size(), 3u);
    EXPECT_STREQ(map.begin()->first.c_str(), "alpha");
    EXPECT_EQ(map.begin()->second, 4);
    EXPECT_TRUE(UTL_String(L"abc") < UTL_String(L"abd"));
    EXPECT_FALSE(UTL_String("b") < UTL_String("a"));
}

TEST(UTL_String, SubstringAndSearch)
{
    const UTL_String abc("abc");
    // A start beyond the end gives an empty string, and a count beyond the end is cut to what is
    // there.
    EXPECT_EQ(abc.substr(10, 2).length(), 0u);
    EXPECT_EQ(abc.substr(10, 2).width(), 1);
    EXPECT_STREQ(abc.substr(1, 100).c_str(), "bc");
    EXPECT_STREQ(UTL_String(L"wxyz").substr(1, 2).w_str(), L"xy");

    const UTL_String hello("hello");
    // The argument is searched as a whole, not as a set of characters: "lo" begins at 3, while a
    // set would already match the l at 2.
    EXPECT_EQ(hello.findFirstOf(UTL_String("lo"), 0), 3u);
    EXPECT_EQ(hello.findLastOf('l', 0), 3u);
    EXPECT_EQ(hello.findFirstOf('l', 0), 2u);
    EXPECT_EQ(hello.findFirstOf(UTL_String("xy"), 0), UTL_String::npos);
    EXPECT_EQ(hello.findFirstOf('z', 0), UTL_String::npos);
    // The start position itself is included in the search.
    EXPECT_EQ(hello.findFirstOf(UTL_String("l"), 3), 3u);
    EXPECT_EQ(hello.findLastOf(UTL_String("l"), 0), 3u);
    // The second argument is the lowest position allowed, not the highest as in
    // std::string::rfind. The h is at 0, below 1, so it is not found.
    EXPECT_EQ(hello.findLastOf(UTL_String("h"), 1), UTL_String::npos);
    EXPECT_EQ(UTL_String::npos, ULONG_MAX);

    // Positions count wide characters. The second accented letter is at 3 here, while in UTF-8
    // bytes it would begin at 4.
    const UTL_String wide(L"a\u00e9b\u00e9");
    EXPECT_EQ(wide.findFirstOf(L'\u00e9', 2), 3u);
    EXPECT_EQ(wide.findLastOf(L'\u00e9', 0), 3u);
    EXPECT_EQ(wide.findFirstOf(UTL_String("b"), 0), 2u);
}

TEST(UTL_String, PrefixSuffixAndPartialEquality)
{
    const UTL_String host("host.example");
    EXPECT_TRUE(host.startsWith(UTL_String("host")));
    // The operator <= is a prefix test, not an ordering: by order the longer "host.example" would
    // come after "host.".
    EXPECT_TRUE(host <= UTL_String(L"host."));
    EXPECT_FALSE(host.startsWith(UTL_String("host.example.org")));
    EXPECT_TRUE(host.endsWith(UTL_String(L".example")));
    // A suffix longer than the text must give false before any position is computed from the
    // difference of the lengths.
    EXPECT_FALSE(UTL_String("le").endsWith(UTL_String("example")));
    EXPECT_TRUE(host.startsWith(UTL_String()));

    struct Case {
        const char* a;
        const char* b;
        unsigned int count;
        unsigned int start;
        bool equal;
    };
    // A count of 0 compares up to the end, so "abc" and "abcd" differ. Otherwise only count
    // characters matter: "abcd" and "abXX" agree for 2 but not for 3. The start is skipped in both
    // strings, which makes "abc" equal to "xbc" from 1. A start beyond the end, as 5 in the last
    // case, gives false.
    const Case cases[] = {
        {"abc", "abc", 0, 0, true},   {"abc", "abcd", 0, 0, false}, {"abcd", "abXX", 2, 0, true},
        {"abcd", "abXX", 3, 0, false}, {"abcd", "ab", 0, 1, false}, {"abc", "xbc", 0, 1, true},   {"xbcd", "ybcd", 3, 1, true},
        {"xbcd", "ybcd", 2, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTL_String(c.a).equal(c.b, c.count, c.start), c.equal) << c.a << " " << c.b;
    EXPECT_TRUE(UTL_String(L"abc").equal(UTL_String("abc"), 0, 0));
}

TEST(UTL_String, EditingOperations)
{
    EXPECT_STREQ(UTL_String(" \tab\n ").TrimWhitespace().c_str(), "ab");
    // A carriage return is not among the trimmed characters, unlike space, tab and newline.
    EXPECT_STREQ(UTL_String("\rab ").TrimWhitespace().c_str(), "\rab");
    EXPECT_STREQ(UTL_String(L"\t w \n").TrimWhitespace().w_str(), L"w");
    EXPECT_STREQ(UTL_String("\"quoted\"").unQuote().c_str(), "quoted");
    // Quotes go only as a pair: a single quote must not serve as both the opening and the closing
    // one.
    EXPECT_STREQ(UTL_String("\"").unQuote().c_str(), "\"");
    EXPECT_STREQ(UTL_String("\"open").unQuote().c_str(), "\"open");
    EXPECT_STREQ(UTL_String(L"\"\"").unQuote().w_str(), L"");
    // The first marker of the set that occurs decides, not the first one in the text.
    EXPECT_STREQ(UTL_String("a;b#c").TrimComment(UTL_String("#;")).c_str(), "a;b");
    EXPECT_STREQ(UTL_String("plain").TrimComment(UTL_String("#;")).c_str(), "plain");
    EXPECT_STREQ(UTL_String("MiXeD 1").lowercase().c_str(), "mixed 1");
    EXPECT_STREQ(UTL_String(L"MiXeD").uppercase().c_str(), "MIXED");
    EXPECT_STREQ(UTL_String("a.b*c").escape(UTL_String(".*")).c_str(), "a\\.b\\*c");
    EXPECT_STREQ(UTL_String(L"a b").escape(UTL_String(" ")).w_str(), L"a\\ b");
    EXPECT_STREQ(UTL_String("none").escape(UTL_String("!")).c_str(), "none");
}

TEST(UTL_String, WildcardMatch)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // The pattern must cover the whole text, and case matters. In "abcbd" against "a*bd" the first
    // b is followed by c, so the matcher has to go back and let the star take "bc" before it
    // matches "bd".
    const Case cases[] = {
        {"host.example", "*.example", true}, {"host.example", "h?st*", true}, {"host.example", "h?st", false},
        {"", "*", true},                     {"", "?", false},                {"abc", "abc", true},
        {"abc", "ABC", false},               {"abc", "a*b*c*", true},         {"aXbXc", "a*c", true},
        {"abcbd", "a*bd", true},             {"abcbe", "a*bd", false},        {"a", "**a**", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTL_String(c.text).wildcardMatch(UTL_String(c.pattern)), c.match) << c.text << " ~ " << c.pattern;
    // A long pattern of stars against a non-matching text ends quickly.
    const std::string text(4000, 'a');
    // Only the final b is missing, so a matcher that tried every split among the stars would need
    // an enormous number of steps. Going back to the latest star alone is enough.
    EXPECT_FALSE(UTL_String(text.c_str()).wildcardMatch(UTL_String("*a*a*a*a*a*a*a*a*b")));
}

TEST(UTL_String, LoadStringCallsTheModuleLoader)
{
    // A null name gives a handle to the running program, in which the loader defined above can be
    // looked up.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    UTL_String text;
    EXPECT_EQ(text.loadString(self, 1, 64), 7u);
    EXPECT_EQ(text.width(), 4);
    EXPECT_STREQ(text.w_str(), L"Hello \u00e9");
    // Each load replaces the text of the one before. The last argument limits the number of
    // characters, here to 3.
    EXPECT_EQ(text.loadString(self, 1, 3), 3u);
    EXPECT_STREQ(text.w_str(), L"Hel");
    // A loader's count beyond its buffer is cut to the buffer.
    EXPECT_EQ(text.loadString(self, 2, 5), 5u);
    EXPECT_STREQ(text.w_str(), L"xxxxx");
    EXPECT_STREQ(UTL_String(self, 1, 64).c_str(), "Hello \xc3\xa9");
    EXPECT_EQ(UTL_String(self, 99, 64).length(), 0u);  // nothing loaded, no error

    // A null module and a size of 0 are both refused with code 2.
    EXPECT_EQ(expectCode([&] { text.loadString(nullptr, 1, 64); }), 2);
    EXPECT_EQ(expectCode([&] { text.loadString(self, 1, 0); }), 2);
    dlclose(self);
}

TEST(UTL_String, LoadStringWithoutLoaderSetsLastError)
{
    // The math library exports no string loader. The method reports this by returning 0 with last
    // error 2 and empties the string, while the constructor has no return value and throws 7.
    void* module = dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(module, nullptr);
    UTL_String text("old");
    EXPECT_EQ(text.loadString(module, 1, 64), 0u);
    EXPECT_EQ(GetLastError(), 2);
    EXPECT_EQ(text.length(), 0u);
    EXPECT_EQ(expectCode([&] { UTL_String loaded(module, 1, 64); }), 7);
    dlclose(module);
}

} // namespace
