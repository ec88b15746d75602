// The options the session thread reads, the command line text it reports to the host, and the
// authority and credentials taken from that text.

#include "app/macos/SessionCommandLine.h"
#include "clwdll/ReconnectGiveUp.h"
#include "jutl/ProcessLocale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <future>

namespace {

// Builds an argc/argv pair as main() receives it. The pointers lead into the strings that storage
// owns, so the object must outlive each use of argv(), and a copy's pointers would still lead into
// the original's strings.
struct Arguments {
    explicit Arguments(std::vector<std::string> list) : storage(std::move(list))
    {
        // The program path goes in before any pointer is taken: an insertion moves the strings,
        // and pointers collected earlier would dangle.
        storage.insert(storage.begin(), "/bin/client");
        for (auto& argument : storage)
            pointers.push_back(argument.data());
        // argv ends with a null pointer as in main(); argc() counts storage, so the null is not
        // included.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// Runs the same two steps for each case, reading the options first because the text is built from
// them as well as from the arguments. The rSwitch result is dropped here.
std::wstring textOf(std::vector<std::string> list)
{
    Arguments arguments(std::move(list));
    size_t rSwitch = 0;
    return sessionCommandLineText(arguments.argc(), arguments.argv(),
                                  readSessionOptions(arguments.argc(), arguments.argv()), rSwitch);
}

TEST(SessionCommandLine, TextOfTheArguments)
{
    UTL_InitProcessLocale();
    // Each pair holds the arguments and the text expected for them. A value with a blank gains
    // quotes after "-h" or "-P", but the value right after "-r" or "-R" stays bare. A "-p" value
    // that already has quotes gets no second pair. A lone "-" after "-p" counts as an empty value,
    // hence the two blanks before "-nc", and a final "-p" without a value gives the same text as
    // one with "-".
    const std::pair<std::vector<std::string>, std::wstring> cases[] = {
        {{}, L""},
        {{"-h", "my host"}, L"-h \"my host\""},
        {{"-r", "my host", "x y"}, L"-r my host \"x y\""},
        {{"-R", "my host"}, L"-R my host"},
        {{"first arg", "-nc"}, L"\"first arg\" -nc"},
        {{"-p", "-", "-nc"}, L"-p  -nc"},
        {{"-p", "-"}, L"-p "},
        {{"-P", "two words", "-nc"}, L"-P \"two words\" -nc"},
        {{"-p", "\"x\"", "-nc"}, L"-p \"x\" -nc"},
        {{"-h", "", "-nc"}, L"-h \"\" -nc"},
        {{"-p"}, L"-p "},
        {{"-h", "h\xC3\xBCgel"}, L"-h h\u00FCgel"},
    };
    for (const auto& [arguments, text] : cases)
        EXPECT_EQ(textOf(arguments), text) << (arguments.empty() ? "" : arguments[0]);
}

TEST(SessionCommandLine, LongTextsAreCut)
{
    EXPECT_EQ(textOf({std::string(2000, 'a')}).size(), 1023u);
    // The "-p" value keeps at most 127 bytes with its quotes, cut between characters.
    std::string value = "x ";
    // The value is 2 + 100 * 2 = 202 bytes, well past the limit, and each added character takes
    // two bytes, so a cut at an arbitrary byte could split one.
    for (int i = 0; i < 100; ++i)
        value += "\xC3\xBC";
    Arguments arguments({"-p", value});
    const SessionOptions options = readSessionOptions(arguments.argc(), arguments.argv());
    EXPECT_LE(options.passwordValue.size(), 127u);
    EXPECT_EQ(options.passwordValue.front(), '"');
    EXPECT_EQ(options.passwordValue.back(), '"');
    // The two quotes, the "x" and the blank make 4 bytes; what remains must be whole two-byte
    // characters. A size of 126 leaves 122 bytes, or 61 characters, while 127 would leave half a
    // character.
    EXPECT_EQ((options.passwordValue.size() - 4) % 2, 0u);
    // 2045 bytes plus two characters of two bytes make 2049; the first character still fits and
    // ends exactly at 2047, the second is dropped whole.
    Arguments hosts({"-h", std::string(2045, 'h') + "\xC3\xBC\xC3\xBC"});
    EXPECT_EQ(readSessionOptions(hosts.argc(), hosts.argv()).hostList.size(), 2047u);
}

TEST(SessionCommandLine, OptionsAndTheirNumbers)
{
    // Switches match in either case. A value may itself start with a dash, as "-12" and "-1" do,
    // port 70000 is out of range and becomes 0, and the final "-h" has no value and so leaves the
    // earlier host list "a;b" in place.
    Arguments arguments({"-H", "a;b", "-HP", "70000", "-nc", "-sessionid", "99999999999", "-SERVERID", "-12",
                         "-autoreconnect", "-1", "x", "-h"});
    const SessionOptions options = readSessionOptions(arguments.argc(), arguments.argv());
    EXPECT_EQ(options.hostList, "a;b");
    EXPECT_EQ(options.defaultPort, 0);
    EXPECT_FALSE(options.compression);
    EXPECT_EQ(options.sessionId, INT_MAX);
    EXPECT_EQ(options.serverId, -12);
    EXPECT_EQ(options.reconnectAttempts, -1);

    // Only 1 to 65535 count as a port and all else gives 0. Leading blanks are skipped and reading
    // stops at the first character that is no digit, so "12ab" gives 12.
    const std::pair<const char*, int> ports[] = {{"5000", 5000}, {"65535", 65535}, {"65536", 0}, {"0", 0},
                                                 {"-3", 0},      {"abc", 0},       {"12ab", 12}, {" 80", 80}};
    for (const auto& [text, port] : ports) {
        Arguments portArguments({"-hp", text});
        EXPECT_EQ(readSessionOptions(portArguments.argc(), portArguments.argv()).defaultPort, port) << text;
    }
    EXPECT_EQ(readNumber("-99999999999"), INT_MIN);
    EXPECT_EQ(readNumber("+7"), 7);
    EXPECT_EQ(readNumber(""), 0);
}

TEST(SessionCommandLine, AuthorityAndCredentials)
{
    struct Case {
        std::vector<std::string> arguments;
        std::wstring authority;
        std::optional<std::wstring> credentials;
    };
    // An absent authority is an empty string, but absent credentials are nullopt, also when the
    // switch stands last without a value. An opening quote that is never closed gives no
    // authority, options after a "-r" switch are not taken, and 300 characters are cut to 259.
    const Case cases[] = {
        {{"-authority", "dom", "-credentials", "secret"}, L"dom", L"secret"},
        {{"-authority", "two words"}, L"two words", std::nullopt},
        {{"-authority", "\"open"}, L"", std::nullopt},
        {{"-r", "x", "-authority", "dom", "-credentials", "c"}, L"", std::nullopt},
        // "-r" inside a word is no switch.
        {{"-h", "my-router", "-authority", "dom"}, L"dom", std::nullopt},
        {{"-credentials"}, L"", std::nullopt},
        {{"-authority", std::string(300, 'a')}, std::wstring(259, L'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        Arguments arguments(c.arguments);
        tagSC_ClientConnectInfo info;
        fillConnectInfo(info, arguments.argc(), arguments.argv(), readSessionOptions(arguments.argc(), arguments.argv()));
        EXPECT_EQ(std::wstring(info.authority), c.authority) << c.arguments[0];
        EXPECT_EQ(info.credentials, c.credentials) << c.arguments[0];
        EXPECT_EQ(info.clientVersion[3], 28571);
    }
}

TEST(ReconnectGiveUp, TheFlagOrTheProgramsEndCutsThePauseShort)
{
    ReconnectGiveUp giveUp;
    // Ten minutes, so the test finishes quickly only if the flag ends the pause. raise() may come
    // before or after the other thread starts to pause; both orders must give false.
    auto paused = std::async(std::launch::async, [&] { return giveUp.pause(600000); });
    giveUp.raise();
    EXPECT_FALSE(paused.get());
    // The interrupted pause leaves the flag set; take() reports it once and clears it, after which
    // a pause runs its full time and returns true.
    EXPECT_TRUE(giveUp.take());
    EXPECT_FALSE(giveUp.take());
    EXPECT_TRUE(giveUp.pause(1));
    auto quitting = std::async(std::launch::async, [&] { return giveUp.pause(600000); });
    giveUp.quit();
    EXPECT_FALSE(quitting.get());
    // Unlike a raised flag, quit() lasts: a pause begun afterwards also returns false without
    // waiting.
    EXPECT_FALSE(giveUp.pause(600000));
}

} // namespace
