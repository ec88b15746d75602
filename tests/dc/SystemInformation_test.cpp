/*
 * Checks the display client's answer to the system information query by decoding the reply bytes
 * with a Python reader and comparing the text it prints, then checks which local address a display
 * component reports. A table case sets the session, displays, modifier keys and peer versions
 * first, then adds a component, serves it two requests and decodes what was sent at the case's
 * revision. The address test uses a real loopback connection instead of the fixture.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL_keyboard.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "dc/SDL/KeyboardMAC.h"
#include "dc/WndGfxImpl.h"
#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/support/LoopbackConnections.h"

namespace {

// The host name up to its first dot, as the reply carries it.
std::string computerName()
{
    // The zeroed buffer and the size less one keep the name terminated even if gethostname cuts
    // it. With no dot, find gives npos and substr keeps the whole name.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string name(host);
    return name.substr(0, name.find('.'));
}

std::string layoutId()
{
    wchar_t text[260] = {};
    wchar_t id[9] = {};
    KeyboardMAC::initializeKeyboard(7, text, id);
    // Copying by iterators narrows wchar_t to char one by one, which keeps the text only while the
    // id is ASCII.
    return std::string(id, id + std::wcslen(id));
}

// What the Python decoder makes of the reply bytes.
std::string decoded(std::vector<unsigned char> const& reply, int revision)
{
    char path[] = "/tmp/dc_system_info_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    close(fd);
    // The decoder's error output is merged into its normal output, so a failed exit status below
    // shows the reason in the test message.
    const std::string command = std::string(CORVANE_PYTHON) + " " + DC_SYSTEM_INFO_DECODER + " --revision " +
                                std::to_string(revision) + " " + path + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << out;
    }
    unlink(path);
    return out;
}

class SystemInformationTest : public DisplayClientFixture {
protected:
    SystemInformationTest()
    {
        // Areas are x, y, width and height, while the decoded text gives left, top, right and
        // bottom: the second display ends at 1920 + 1280 = 3200. Only the first has a usable area
        // here; the second is expected to report its whole bounds as work area.
        displays.bounds = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
        displays.usable = {{0, 25, 1920, 1055}};
    }
    // SDL's modifier state is global to the process, so Caps Lock must not stay set for later
    // tests.
    ~SystemInformationTest() override { SDL_SetModState(KMOD_NONE); }

    FakeDisplayBounds displays;
};

// The expected text does not depend on the parameter, so the reply must come out the same for the
// four values.
INSTANTIATE_TEST_SUITE_P(Chunks, SystemInformationTest, ::testing::Values(4096, 1, 2, 3));

TEST_P(SystemInformationTest, SystemInformationReplyDecodedByTheHostsReader)
{
    struct Case {
        const char* name;
        bool loose;
        bool usableFails;
        int revision;  // -1: the peer display is not in the version map
        bool capsLock;
        std::string expected;
    };
    const std::string common = "computer " + computerName() + "\n";
    const std::string tail = "entries 0\nlayout '' " + layoutId() + "\n";
    const std::string framed = "path 5\nstatus 1\nmonitors 1\nbounds 0 0 64 48 work 0 0 64 48 bits 32\n"
                               "reserved 0 flags 0x10000000 500 capabilities 0x2000f 407\n" + common;
    const std::string loose = "path 5\nstatus 1\nmonitors 2\nbounds 0 0 1920 1080 work 0 0 1920 1055 bits 32\n"
                              "bounds 1920 0 3200 1024 work 1920 0 3200 1024 bits 32\n"
                              "reserved 0 flags 0x10000002 500 capabilities 0x1000f 407\n" + common;
    const std::string looseWithoutUsableArea =
        "path 5\nstatus 1\nmonitors 2\nbounds 0 0 1920 1080 work 0 0 1920 1080 bits 32\n"
        "bounds 1920 0 3200 1024 work 1920 0 3200 1024 bits 32\n"
        "reserved 0 flags 0x10000002 500 capabilities 0x1000f 407\n" + common;
    // The address is absent for an unknown peer and at revision 0, and none at revisions 1, 2 and
    // 5. Caps Lock raises the keyboard value from 1 to 3.
    const Case cases[] = {
        {"framed, unknown peer", false, false, -1, false, framed + "address absent\n" + tail + "keyboard 1\ncached 0\n"},
        {"framed, revision 0", false, false, 0, false, framed + "address absent\n" + tail + "keyboard 1\ncached 0\n"},
        {"framed, revision 1, Caps Lock", false, false, 1, true,
         framed + "address none\n" + tail + "keyboard 3\ncached 0\n"},
        {"loose, revision 2", true, false, 2, false, loose + "address none\n" + tail + "keyboard 1\ncached 0\n"},
        {"loose, no usable area", true, true, 5, true,
         looseWithoutUsableArea + "address none\n" + tail + "keyboard 3\ncached 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.sessions[Session].loose = c.loose;
        displays.usableFails = c.usableFails;
        SDL_SetModState(c.capsLock ? KMOD_CAPS : KMOD_NONE);
        if (c.revision >= 0)
            trees.b.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                     {DisplayClient::m_peerClassName, CS_Version(4, 0, c.revision, 0)}});
        else
            trees.b.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)}});
        // c refers into cases, so the pointer difference is its index, 0 to 4, and gives the case
        // its own id. Iterating by value would break this.
        CS_RCPtr<DisplayClient*> component = addClient(ClientId + 1 + static_cast<unsigned int>(&c - cases));
        host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0);
        // The query: a count with its string, the flags (cached surfaces asked for), the cache name,
        // the cache id (a string from revision 2), a string not used.
        host().i(-36).i(1).s(L"x").b(0x1).s(L"cache");
        if (c.revision >= 2)
            host().s(L"12");
        else
            host().i(12);
        host().s(L"unused");
        EXPECT_EQ(serve(*component), "");
        const std::vector<unsigned char> reply = trees.b.channel->takeSent();
        std::string expected = c.expected;
        // The expected texts hold path 5 as a placeholder; the component's real id replaces it
        // before the comparison.
        expected.replace(expected.find("path 5"), 6, "path " + std::to_string(component->getId()));
        EXPECT_EQ(decoded(reply, c.revision), expected);
        ASSERT_NE(component->getObjectModel(), nullptr);
        EXPECT_TRUE(component->getObjectModel()->isCacheRetrieved());
        component->release();
        others.clear();
    }
}

}  // namespace

namespace {

TEST(DisplayConnectionAddress, TheNumericLocalAddressOfTheSessionsConnection)
{
    // The inner block ends before shutdown, so the reference-counted pointers in it let go while
    // the component server is still up.
    CS_ComponentServer::initialize(0, 0);
    {
        LoopbackHost host;
        CS_RCPtr<CS_Connection*> client(CS_Connection::create());
        client->connect(L"127.0.0.1", host.port(), CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
        CS_RCPtr<CS_Connection*> accepted = host.next();
        ASSERT_TRUE(accepted);
        CS_RCPtr<DisplayClient*> display = attachComponent<DisplayClient>(
            CS_RCPtr<CS_Component*>(client), 9, DisplayClient::m_className, DisplayClient::m_peerClassName);
        UTL_String address;
        display->getConnectionIP(address);
        EXPECT_EQ(std::wstring(address.w_str()), L"127.0.0.1");
        display->release();

        // A component outside a connection leaves the address as it was.
        TwoTrees trees;
        CS_RCPtr<DisplayClient*> loose = attachComponent<DisplayClient>(
            trees.b.owner(), 9, DisplayClient::m_className, DisplayClient::m_peerClassName);
        // A known text beforehand tells an untouched string from one that was cleared.
        UTL_String kept(L"kept");
        loose->getConnectionIP(kept);
        EXPECT_EQ(std::wstring(kept.w_str()), L"kept");
        loose->release();
        destroyAndWait(client);
    }
    CS_ComponentServer::shutdown();
}

}  // namespace
