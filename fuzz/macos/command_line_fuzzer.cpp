// Feeds hostile links of the program's URL scheme (what a web page can hand the client) through
// everything that reads the command line: the link's arguments, the session options, the
// command-line text and the connect information, the host list, the base window's options and
// the capability record. Input that does not start with the scheme is taken as the part after
// "mtolvane://?".

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/macos/HostTable.h"
#include "app/macos/SessionCommandLine.h"
#include "clwdll/Session_c.h"
#include "fuzz/ScratchHome.h"
#include "jutl/UTL_String.h"
#include "platform/app/UrlArguments.h"

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The process's set-up as the program makes it: a UTF-8 character type, and windows (of a
// non-loose mode) made by SDL's dummy driver.
bool setUp()
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return true;
}

// Every link argument is UTF-8 text, as the URL reader promises.
void checkArguments(std::vector<std::string> const& arguments)
{
    for (std::string const& argument : arguments) {
        for (size_t at = 0; at < argument.size();) {
            const unsigned char lead = static_cast<unsigned char>(argument[at]);
            const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
            if (length == 0 || at + length > argument.size())
                std::abort();
            for (size_t i = 1; i < length; ++i)
                if ((static_cast<unsigned char>(argument[at + i]) & 0xC0) != 0x80)
                    std::abort();
            at += length;
        }
    }
}

void walkHosts(SessionOptions const& options)
{
    HostTable hosts;
    hosts.collect(options.hostList, options.defaultPort);
    char const* host = nullptr;
    int port = 0;
    size_t entries = 0;
    while (hosts.next(host, port)) {
        if (port < 0 || port > 65535 || ++entries > SessionOptions::MaxHostListBytes + 1)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static const bool ready = setUp();
    (void)ready;
    std::string url(reinterpret_cast<char const*>(data), size);
    if (!startsWith(url, "mtolvane://"))
        url.insert(0, UrlSchemePrefix);
    std::optional<std::vector<std::string>> arguments = urlArguments(url);
    if (!arguments)
        return 0;
    checkArguments(*arguments);

    std::vector<std::string> owned{"zu-vovezu"};
    owned.insert(owned.end(), arguments->begin(), arguments->end());
    std::vector<char*> argv;
    for (std::string& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(owned.size());

    const SessionOptions options = readSessionOptions(argc, argv.data());
    if (options.hostList.size() > SessionOptions::MaxHostListBytes
        || options.passwordValue.size() > SessionOptions::MaxPasswordValueBytes)
        std::abort();
    walkHosts(options);

    tagSC_ClientConnectInfo info;
    fillConnectInfo(info, argc, argv.data(), options);
    if (info.commandLine.size() > SessionOptions::MaxCommandLineCharacters)
        std::abort();

    ScratchHome home;  // where the session's cached-password store looks
    CS_RCPtr<Session_c*> session(new Session_c());
    session->CreateBaseWindow(argv.data() + 1, argc - 1, UTL_String(L"fuzz"));
    const UTL_String text(info.commandLine.c_str());
    session->determineClientCapabilities(text.c_str(), &info.capabilities);
    return 0;
}
