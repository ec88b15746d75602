// The options that a URL of the program's scheme adds to the command line.

#include "platform/app/UrlArguments.h"
#include "platform/app/VL_ApplicationDelegate.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

struct UrlCase {
    const char* url;
    Args arguments;
};

TEST(UrlArguments, OptionsOfTheUrl)
{
    // The decoded text is split at every single blank, so two blanks in a row, or one at either
    // end, yield an empty argument. A token with an odd number of quotes opens a group that is
    // joined with blanks, quotes kept: a"b opens it, c has none, d" closes it, giving one
    // argument. A "+" stays a plus, and a repeated scheme prefix is dropped.
    const UrlCase cases[] = {
        {"mtolvane://?-h%20server.example%20-nc", {"-h", "server.example", "-nc"}},
        {"mtolvane://?-p%20%22two%20words%22%20-nc", {"-p", "\"two words\"", "-nc"}},
        // The quoted word without blanks holds two quotes: it opens no group.
        {"mtolvane://?-p%20%22x%22%20-nc", {"-p", "\"x\"", "-nc"}},
        {"mtolvane://?-p%20%22open%20a%20b", {"-p", "\"open a b"}},
        {"mtolvane://?-h%20%20x", {"-h", "", "x"}},
        {"mtolvane://?%20-nc%20", {"", "-nc", ""}},
        {"mtolvane://?a+b", {"a+b"}},
        {"mtolvane://?-h%20x%20mtolvane://?-nc", {"-h", "x", "-nc"}},
        {"mtolvane://?", {""}},
        {"mtolvane://?-h%20h%C3%BCgel", {"-h", "h\xC3\xBCgel"}},
        // A quote in the middle of a token counts as well; the group ends at the next odd token.
        {"mtolvane://?a%22b%20c%20d%22%20-nc", {"a\"b c d\"", "-nc"}},
    };
    for (const auto& c : cases) {
        const auto arguments = urlArguments(c.url);
        ASSERT_TRUE(arguments.has_value()) << c.url;
        EXPECT_EQ(*arguments, c.arguments) << c.url;
    }
}

TEST(UrlArguments, UndecodableUrlsAddNothing)
{
    // The first three have a cut-off or non-hexadecimal escape. The others decode to bytes that
    // are not valid UTF-8: a lone lead byte, FF, an overlong form and a surrogate.
    for (const char* url : {"mtolvane://?-h%2", "mtolvane://?-h%zz", "mtolvane://?%", "mtolvane://?-h%C3", "mtolvane://?%FF",
                            "mtolvane://?%C0%AF", "mtolvane://?%ED%A0%80"})
        EXPECT_FALSE(urlArguments(url).has_value()) << url;
}

// Copies the delegate's current arguments and checks that a null pointer follows the last one, as
// callers of an argv array expect.
Args argumentsOf(VL_ApplicationDelegate& delegate)
{
    Args out;
    char** argv = delegate.getCLOptions();
    for (int i = 0; i < delegate.getCLCount(); ++i)
        out.emplace_back(argv[i]);
    EXPECT_EQ(argv[delegate.getCLCount()], nullptr);
    return out;
}

TEST(ApplicationDelegate, UrlsAppendInTheirOrderAndBadOnesAddNothing)
{
    int launched = 0;
    VL_ApplicationDelegate delegate([&] { ++launched; });
    const char* argv[] = {"/bin/client", "-autoreconnect", "2"};
    delegate.initialize(const_cast<char**>(argv), 3);
    delegate.getURL("mtolvane://?-h%20first");
    // The broken escape discards the whole URL, including the "-h" that could be read, while the
    // URLs before and after it still count.
    delegate.getURL("mtolvane://?-h%2");
    delegate.getURL("mtolvane://?-nc");
    EXPECT_EQ(argumentsOf(delegate), (Args{"/bin/client", "-autoreconnect", "2", "-h", "first", "-nc"}));
    // Neither the arguments nor the URLs run the callback; only the end of launching does.
    EXPECT_EQ(launched, 0);
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(launched, 1);
}

TEST(ApplicationDelegate, SchemeUrlsAmongTheProgramsArgumentsAreHandedOver)
{
    int count = -1;
    // Before the delegate is set up there are no options, and the count is still written: it goes
    // from -1 to 0. This holds only while nothing earlier in the process has set the delegate up.
    EXPECT_EQ(getCommandlineOptionsFromDelegate(&count), nullptr);
    EXPECT_EQ(count, 0);
    const char* argv[] = {"/bin/client", "mtolvane://?-h%20a", "-nc", "mtolvane://?-hp%207"};
    initializeNativeApplicationDelegate(4, argv, nullptr);
    char** options = getCommandlineOptionsFromDelegate(&count);
    ASSERT_NE(options, nullptr);
    Args got(options, options + count);
    // URLs are taken out of their places and their options follow the plain arguments, so "-nc"
    // now precedes the "-h" of the URL that stood before it.
    EXPECT_EQ(got, (Args{"/bin/client", "-nc", "-h", "a", "-hp", "7"}));
    EXPECT_TRUE(VL_ApplicationDelegate::isSchemeUrl("mtolvane://x"));
    EXPECT_FALSE(VL_ApplicationDelegate::isSchemeUrl("-mtolvane://x"));
}

} // namespace
