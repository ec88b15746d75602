// The session component's requests from a scripted host over a real loopback connection with a
// bridge on each side, the client's reads delivered 1, 3 or 4096 bytes at a time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Streams/BigNum.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ConnectionListener.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/runtime/ClientLogManager.h"
#include "dc/DisplayBounds.h"
#include "dc/RootWin.h"
#include "jutl/SDL/UserEvents.h"
#include "jutl/Signal.h"
#include "platform/bundle/Bundle.h"
#include "tests/clwdll/support/SessionHarness.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/Tools.h"
#include "tests/support/TwoTrees.h"

namespace {

namespace fs = std::filesystem;

constexpr int NoReply = 11126;

// SDL's events and video for the whole test program: the dummy driver, or the X server that
// clwdll.SessionScreenXvfb names.
class SdlEvents : public ::testing::Environment {
public:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Window surfaces straight from the X server when there is one, without the GL renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(VL_RegisterUserEventTypes());
        Bundle::useResourceDirectory(PROJECT_SOURCE_DIR "/resources");
    }
    // SDL stays up to the end: quitting would unload the libraries it opened (X11, D-Bus), and
    // the leak checker could then no longer tell their allocations from ours.
};

::testing::Environment* const sdl = ::testing::AddGlobalTestEnvironment(new SdlEvents);

// Records what the connection tells its listener.
class EndRecorder : public CS_ConnectionListener {
public:
    void connectionInitialized(CS_RCPtr<CS_Connection*> const&) override {}
    void connectionEnded(CS_RCPtr<CS_Connection*> const&) override { ++ended; }
    std::atomic<int> ended{0};
};

// A small host key: a modulus above every token, exponent 3.
void writeHostKey(CS_Channel& channel)
{
    const unsigned char modulus[] = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3D};
    channel.writeInt(sizeof modulus);
    channel.write(modulus, sizeof modulus);
    channel.writeInt(1);
    channel.write(0x03);
}

// Reads a whole client information reply of the schema, as a host does; its schema number.
int readClientInformation(CS_Channel& c, int schema)
{
    auto optional = [&c] {
        if (c.readBoolean())
            CS_Channel::releaseUTF(c.readUTF());
    };
    auto ints = [&c](int n) {
        for (int i = 0; i < n; ++i)
            c.readInt();
    };
    auto time = [&c] {
        for (int i = 0; i < 8; ++i)
            c.readShort();
    };
    const int number = schema >= 2 ? c.readInt() : 1;
    if (schema >= 8) {
        optional();
        c.readInt();
    }
    if (schema >= 7)
        optional();
    if (schema >= 3) {
        optional();
        optional();
    }
    optional();
    optional();
    ints(schema < 5 ? 17 : 19);
    if (schema >= 2) {
        ints(2);
        std::vector<unsigned char> token(static_cast<size_t>(c.readInt()));
        if (!token.empty())
            c.readFully(token.data(), 0, static_cast<int>(token.size()));
    }
    ints(2);
    CS_Channel::releaseUTF(c.readUTF());
    optional();
    if (schema >= 6)
        CS_Channel::releaseUTF(c.readUTF());
    c.readInt();
    CS_Channel::releaseUTF(c.readUTF());
    time();
    c.readInt();
    CS_Channel::releaseUTF(c.readUTF());
    time();
    ints(2);
    ints(4);
    return number;
}

class SessionRequests : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        setenv("HOME", scratch.path("").c_str(), 1);
        setenv("LANG", "de_DE.UTF-8", 1);
        info.commandLine = L"-l -mm 0 \u00e9";
    }

    std::unique_ptr<SessionHarness> start(short revision, bool quietClose = false)
    {
        auto harness = std::make_unique<SessionHarness>(revision, GetParam());
        EXPECT_TRUE(harness->session->init(&info, L"hostA", false, quietClose));
        EXPECT_TRUE(harness->peer->waitForRequests(1)) << "request 4";
        return harness;
    }

    // Request 5 in the layout of the revision.
    static void attach(SessionHarness& h, short revision, int attachValue, int hostClientId, int sessionId)
    {
        auto write = [&](CS_Channel& c) {
            if (revision >= 8)
                c.writeInt(attachValue);
            if (revision >= 4) {
                c.writeInt(0);  // the connect time as a long: high and low int
                c.writeInt(1700000000);
            }
            if (revision >= 1)
                c.writeInt(hostClientId);
            c.writeInt(sessionId);
        };
        if (revision >= 8)
            h.request(Session_c::AttachSession, write, [](CS_Channel& c) { EXPECT_TRUE(c.readBoolean()); });
        else
            h.request(Session_c::AttachSession, write, nullptr);
    }

    // The host names the session's listener for the channels it opens, and the block of ids the
    // client's own channels take.
    static void nameSessionListener(SessionHarness& h, int sessionId)
    {
        ASSERT_TRUE(h.asHost([&] {
            CS_OutRequest out(CS_RCPtr<CS_Component*>(h.serverBridge), h.server->getChannel(true), 2);
            out.channel()->writeInt(sessionId);
            out.channel()->writeInt(0);
            out.channel()->writeInt(1000);
            out.execute();
            out.release();
        }));
        ASSERT_TRUE(h.pumpUntil([&] { return h.clientBridge->getPeerChannelListenerId() == sessionId; }));
    }

    // The host's display sends the client's display request 1 with the value, from a thread of
    // its own.
    static void draw(CS_RCPtr<DisplayStandIn*> const& displayPeer, int value)
    {
        std::thread drawer([&] {
            CS_OutRequest out(CS_RCPtr<CS_Component*>(displayPeer), 1);
            out.channel()->writeInt(value);
            out.execute();
            out.release();
        });
        drawer.join();
    }

    // The main loop (this thread) serves the display's one request with the value.
    static void expectServedHere(SessionHarness& h, DisplayStandIn& display, int value)
    {
        ASSERT_TRUE(h.pumpUntil([&] {
            std::lock_guard<std::mutex> lock(display.mutex);
            return !display.values.empty();
        }));
        std::lock_guard<std::mutex> lock(display.mutex);
        EXPECT_EQ(display.values, std::vector<int>{value});
        EXPECT_EQ(display.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    }

    ScratchDirectory scratch;
    tagSC_ClientConnectInfo info;
};

INSTANTIATE_TEST_SUITE_P(Chunks, SessionRequests, ::testing::Values(1, 3, 4096));

// Attach at revision 8, a display channel for the session's id served on the main thread, then
// request 2 ends the session: the processor has the connection destroyed on the main thread and
// finishes.
TEST_P(SessionRequests, AttachServeClose)
{
    auto h = start(8, true);
    attach(*h, 8, 3, 77, 41);
    ASSERT_TRUE(h->failure.empty()) << h->failure;
    EXPECT_EQ(Session_c::lookup(41).get(), h->session.get());
    EXPECT_EQ(info.sessionId, 41);
    EXPECT_EQ(info.hostClientId, 77);
    EXPECT_EQ(info.attachValue, 3);
    EXPECT_TRUE(IsLooseWindows(41));
    EXPECT_FALSE(IsLooseWindows(42));

    auto display = attachComponent<DisplayStandIn>(CS_RCPtr<CS_Component*>(h->clientBridge), 12, L"Test::Display");
    auto displayPeer = attachComponent<DisplayStandIn>(CS_RCPtr<CS_Component*>(h->serverBridge), 12, L"Test::Display");
    nameSessionListener(*h, 41);
    draw(displayPeer, 5);
    expectServedHere(*h, *display, 5);

    h->request(Session_c::CloseSession, [](CS_Channel& c) { c.writeInt(103); },
               [](CS_Channel& c) { EXPECT_TRUE(c.readBoolean()); });
    ASSERT_TRUE(h->failure.empty()) << h->failure;
    EXPECT_TRUE(h->pumpUntil([&] { return h->session->waitForChannelProcessors(0) == 0; }));
    EXPECT_EQ(h->session->getStatus(), 0x5u);
    display->release();
    displayPeer->release();
}

// The session ends on a thread of its own while an event of its processor is still queued: the
// processor is deleted only by the main loop, after that event has been served there.
TEST_P(SessionRequests, AnEndedSessionsProcessorServesItsQueuedEventsFirst)
{
    auto h = start(8, true);
    attach(*h, 8, 3, 77, 41);
    ASSERT_TRUE(h->failure.empty()) << h->failure;
    auto display = attachComponent<DisplayStandIn>(CS_RCPtr<CS_Component*>(h->clientBridge), 12, L"Test::Display");
    auto displayPeer = attachComponent<DisplayStandIn>(CS_RCPtr<CS_Component*>(h->serverBridge), 12, L"Test::Display");
    nameSessionListener(*h, 41);

    Signal queued;
    SDL_EventFilter noteQueued = [](void* signal, SDL_Event* event) {
        if (event->type == static_cast<Uint32>(ChannelProcessorEventId))
            static_cast<Signal*>(signal)->set();
        return 0;
    };
    SDL_AddEventWatch(noteQueued, &queued);
    draw(displayPeer, 5);
    EXPECT_EQ(queued.wait(20000), 0u);
    SDL_DelEventWatch(noteQueued, &queued);

    h->session->release();
    std::thread([&] { h->session.reset(); }).join();
    EXPECT_FALSE(Session_c::lookup(41));
    ASSERT_NO_FATAL_FAILURE(expectServedHere(*h, *display, 5));
    // The channel outlived its processor: taken down here, as the connection's end would.
    const int channelId = display->channels.front();
    CS_RCPtr<CS_BridgeChannel*> channel = h->clientBridge->lookupChannel(channelId);
    ASSERT_TRUE(channel);
    channel->selectListener(nullptr);
    h->clientBridge->destroyChannel(channelId);
    display->release();
    displayPeer->release();
}

struct CloseCase {
    int reason;
    bool quiet;
    std::uint64_t status;
    bool box;
};

// Reason 103 has no text (0x5), 102 clears the dropped bit and is quiet (0x4), 104 shows its text
// in a box that the main thread answers (0x7); each reply is true and the connection's listener
// is told the connection ended.
TEST_P(SessionRequests, CloseReasonsSetTheStatusAndEndTheConnection)
{
    for (CloseCase c : {CloseCase{103, false, 0x5, false}, {102, true, 0x4, false}, {104, false, 0x7, true}}) {
        SCOPED_TRACE(c.reason);
        auto h = start(8, c.quiet);
        EndRecorder recorder;
        h->client->selectListener(&recorder);
        h->request(Session_c::CloseSession, [&](CS_Channel& ch) { ch.writeInt(c.reason); },
                   [](CS_Channel& ch) { EXPECT_TRUE(ch.readBoolean()); });
        ASSERT_TRUE(h->failure.empty()) << h->failure;
        EXPECT_TRUE(h->pumpUntil([&] { return recorder.ended.load() == 1; }));
        EXPECT_EQ(h->session->getStatus(), c.status);
        ASSERT_EQ(h->boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_FALSE(h->boxes[0].empty());
        }
        h->client->selectListener(nullptr);
    }
}

struct AttachCase {
    short revision;
    int hostClientId;  // what the client keeps
};

// Revision 0 reads only the session id, 4 to 7 the connect time and host client id as well, 8 and
// above the attach value first and a reply; request 4 carries the client information only at
// revision 0.
TEST_P(SessionRequests, AttachReadsTheFieldsOfTheRevision)
{
    for (AttachCase c : {AttachCase{0, 0}, {4, 77}, {7, 77}, {8, 77}, {9, 77}}) {
        SCOPED_TRACE(c.revision);
        info = tagSC_ClientConnectInfo{};
        info.commandLine = L"-l";
        auto h = start(c.revision);
        attach(*h, c.revision, 6, 77, 50 + c.revision);
        ASSERT_TRUE(h->failure.empty()) << h->failure;
        EXPECT_EQ(info.sessionId, 50 + c.revision);
        EXPECT_EQ(info.hostClientId, c.hostClientId);
        EXPECT_EQ(info.attachValue, c.revision >= 8 ? 6 : 0);
        EXPECT_EQ(Session_c::lookup(static_cast<unsigned int>(50 + c.revision)).get(), h->session.get());
        std::lock_guard<std::mutex> lock(h->peer->mutex);
        EXPECT_EQ(h->peer->reportedCommandLines,
                  std::vector<std::wstring>{c.revision < 1 ? L"-l" : L""});
    }
}

// Session id 0: the map keeps the entry, the connection refuses the listener and the request
// fails with 11019; a second attach under an id keeps its registered processor.
TEST_P(SessionRequests, AttachUnderIdZeroFailsAndKeepsTheEntry)
{
    auto h = start(8);
    EXPECT_EQ(h->failingRequest(Session_c::AttachSession, [](CS_Channel& c) {
        c.writeInt(1);
        c.writeInt(0);
        c.writeInt(0);
        c.writeInt(5);
        c.writeInt(0);
    }),
              NoReply);
    EXPECT_EQ(Session_c::lookup(0).get(), h->session.get());
    attach(*h, 8, 1, 5, 60);
    attach(*h, 8, 1, 5, 60);
    ASSERT_TRUE(h->failure.empty()) << h->failure;
    EXPECT_EQ(h->session->waitForChannelProcessors(0), 258) << "one processor, still running";
}

// The client information at schema 3 (no IME flag read) and 9 (everything read, then 11129
// without a reply); the token is made anew while the host client id is 0 and kept after.
TEST_P(SessionRequests, ClientInformationBySchemaAndTheTokenBeforeAndAfterAHostClientId)
{
    auto h = start(9);
    auto ask = [&](int schema, int* answeredSchema) {
        auto write = [&](CS_Channel& c) {
            c.writeInt(0);
            c.writeInt(schema);
            writeHostKey(c);
            if (schema >= 4)
                c.writeBoolean(true);
            c.writeBoolean(true);
            c.writeUTF(L"relay.example");
        };
        if (answeredSchema == nullptr)
            return h->failingRequest(Session_c::GetClientInformation, write);
        h->request(Session_c::GetClientInformation, write,
                   [&](CS_Channel& c) { *answeredSchema = readClientInformation(c, schema); });
        return -1;
    };
    int answered = 0;
    ask(3, &answered);
    ASSERT_TRUE(h->failure.empty()) << h->failure;
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(info.bridgeTarget.value_or(L""), L"relay.example");
    EXPECT_EQ(h->session->GetIMESetting(), -1) << "schema 3 carries no IME flag";
    unsigned char first[ClientTokenLength];
    std::memcpy(first, info.clientToken, sizeof first);
    EXPECT_NE(first[0], 0);
    ask(8, &answered);
    EXPECT_EQ(h->session->GetIMESetting(), 1);
    EXPECT_NE(std::memcmp(first, info.clientToken, sizeof first), 0) << "a new token while the host client id is 0";
    attach(*h, 9, 1, 99, 70);
    unsigned char kept[ClientTokenLength];
    std::memcpy(kept, info.clientToken, sizeof kept);
    ask(8, &answered);
    EXPECT_EQ(std::memcmp(kept, info.clientToken, sizeof kept), 0);
    EXPECT_EQ(ask(9, nullptr), NoReply);
}

// The host's key is checked before it sizes anything: lying lengths and a zero modulus fail the
// request, and the connection serves the next request.
TEST_P(SessionRequests, LyingKeyLengthsAndAZeroModulusFail)
{
    struct KeyCase {
        char const* what;
        int modulusLength;
        int exponentLength;
        unsigned char modulusByte;
    };
    for (KeyCase k : {KeyCase{"huge modulus", 100000, 1, 1}, {"negative modulus", -1, 1, 1},
                      {"zero modulus length", 0, 1, 1}, {"huge exponent", 1, 5000, 7}, {"zero modulus", 1, 1, 0}}) {
        SCOPED_TRACE(k.what);
        auto h = start(8);
        EXPECT_EQ(h->failingRequest(Session_c::GetClientInformation,
                                    [&](CS_Channel& c) {
                                        c.writeInt(0);
                                        c.writeInt(2);
                                        c.writeInt(k.modulusLength);
                                        if (k.modulusLength == 1) {
                                            c.write(k.modulusByte);
                                            c.writeInt(k.exponentLength);
                                            if (k.exponentLength == 1)
                                                c.write(3);
                                        }
                                    }),
                  NoReply);
    }
}

struct PasswordCase {
    char const* what;
    int n;
    int error;  // the reply to request 6
};

// Keep, return and forget round trips: 5 bytes are kept; n = -1, 0 and 10 MB are answered
// 14734 without a buffer (10 MB drained) and leave the kept blob alone; forgetting answers 0.
TEST_P(SessionRequests, CachedPasswordRoundTrips)
{
    auto h = start(8);
    auto keep = [&](int n, int count) {
        int error = -1;
        h->request(Session_c::KeepCachedPassword,
                   [&](CS_Channel& c) {
                       c.writeInt(n);
                       std::vector<unsigned char> bytes(static_cast<size_t>(count));
                       for (size_t i = 0; i < bytes.size(); ++i)
                           bytes[i] = static_cast<unsigned char>(i * 7 + 1);
                       if (count > 0)
                           c.write(bytes.data(), count);
                   },
                   [&](CS_Channel& c) { error = c.readInt(); });
        return error;
    };
    auto fetch = [&](std::vector<unsigned char>* blob) {
        int error = -1;
        h->request(Session_c::ReturnCachedPassword, nullptr, [&](CS_Channel& c) {
            int n = c.readInt();
            ASSERT_GE(n, 0);
            blob->resize(static_cast<size_t>(n));
            if (n > 0)
                c.readFully(blob->data(), 0, n);
            error = c.readInt();
        });
        return error;
    };
    EXPECT_EQ(keep(5, 5), 0);
    std::vector<unsigned char> blob;
    EXPECT_EQ(fetch(&blob), 0);
    EXPECT_EQ(blob, (std::vector<unsigned char>{1, 8, 15, 22, 29}));
    // 10 MB a byte at a time would take long: the small deliveries drain just above the limit.
    const int large = GetParam() == 4096 ? 10 << 20 : Session_c::MaxCachedPasswordLength + 1;
    for (PasswordCase c : {PasswordCase{"negative", -1, 14734}, {"empty", 0, 14734}, {"oversized", large, 14734}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keep(c.n, std::max(c.n, 0)), c.error);
        EXPECT_EQ(fetch(&blob), 0);
        EXPECT_EQ(blob.size(), 5u);
    }
    h->request(Session_c::ForgetCachedPassword, nullptr, [](CS_Channel& c) { EXPECT_EQ(c.readInt(), 0); });
    EXPECT_NE(fetch(&blob), 0);
    EXPECT_TRUE(blob.empty());
    h->request(Session_c::ForgetCachedPassword, nullptr, [](CS_Channel& c) { EXPECT_EQ(c.readInt(), 0); });
    ASSERT_TRUE(h->failure.empty()) << h->failure;
}

// One display of 1440x900 without a usable area.
class OneDisplay : public IDisplayBounds {
public:
    int getNumVideoDisplays() override { return 1; }
    int getDisplayBounds(int index, DCDisplayArea* area) override
    {
        if (index != 0)
            return -1;
        *area = DCDisplayArea{0, 0, 1440, 900};
        return 0;
    }
    int getDisplayUsableBounds(int, DCDisplayArea*) override { return -1; }
};

// "-f" makes the base window through code 0 on the main thread; once attached, the display sees
// the framed session through the accessors: the desktop with exclusive edges, the root window
// with inclusive ones, no plug-in rectangle; an id without a session gets the no-session answers.
TEST_P(SessionRequests, FramedSessionThroughTheAccessors)
{
    OneDisplay display;
    IDisplayBounds* previous = SetDisplayBounds(&display);
    auto h = std::make_unique<SessionHarness>(8, GetParam());
    bool made = false;
    ASSERT_TRUE(h->asHost([&] {
        char f[] = "-f";
        char* arguments[] = {f};
        made = h->session->CreateBaseWindow(arguments, 1, UTL_String(L"framed"));
    }));
    EXPECT_TRUE(made);
    ASSERT_NE(h->session->GetRootWindow(), nullptr);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(h->session->GetRootWindow(), &width, &height);
    EXPECT_EQ(width, 1440);
    EXPECT_EQ(height, 900);
    info.commandLine = L"-f";
    EXPECT_TRUE(h->session->init(&info, L"hostA", true, true));
    // Request 4 has arrived before the host opens a channel of its own, as in start().
    EXPECT_TRUE(h->peer->waitForRequests(1));
    EXPECT_EQ(info.capabilities.screenWidth, 1440);
    EXPECT_EQ(info.capabilities.modeFlags, 0x2F4u);
    EXPECT_EQ(info.capabilities.optionFlags, 0x100Du | 0x2000u) << "no 0x2 outside loose mode: screen only";
    EXPECT_TRUE(h->session->IsScreenOnly());
    attach(*h, 8, 1, 2, 80);
    ASSERT_TRUE(h->failure.empty()) << h->failure;

    EXPECT_EQ(GetRootWindow(80), h->session->GetRootWindow());
    EXPECT_TRUE(IsFramed(80));
    EXPECT_FALSE(IsLooseWindows(80));
    DCRect screen;
    GetRootWinScreenRect(&screen, 80);
    EXPECT_EQ(std::vector<long>({screen.left, screen.top, screen.right, screen.bottom}),
              std::vector<long>({0, 0, 1440, 900}));
    SetRootWindowRect(80, 5, 5, 10, 10);
    DCRect root;
    GetRootWindowRect(&root, 80);
    EXPECT_EQ(std::vector<long>({root.left, root.top, root.right, root.bottom}), std::vector<long>({0, 0, 1439, 899}));

    DCRect untouched{7, 7, 7, 7};
    GetRootWindowRect(&untouched, 81);
    GetRootWinScreenRect(&untouched, 81);
    EXPECT_EQ(untouched.right, 7);
    EXPECT_EQ(GetRootWindow(81), nullptr);
    EXPECT_FALSE(IsLooseWindows(81));
    EXPECT_FALSE(IsFramed(81));
    EXPECT_FALSE(IsPlugin(81));
    EXPECT_FALSE(IsScreenOnly(81));
    EXPECT_FALSE(IsClientSideIMEEnabled(81));
    EXPECT_TRUE(bUseMultiMonitors(81));
    EXPECT_TRUE(IsBackingStore(81));
    EXPECT_TRUE(IsMouseCompression(81));
    EXPECT_TRUE(IsScaleOnResize(81));
    h.reset();
    SetDisplayBounds(previous);
}

// Request 9: the printers of a private cupsd in the printer data, the same for a host of
// revision 8 (schema 1) and 9 (schema 2).
TEST_P(SessionRequests, ClientPrintersFromThePrintingSystem)
{
    PrivateCupsd cupsd(scratch);
    ASSERT_TRUE(cupsd.waitUntilListening());
    setenv("CUPS_SERVER", cupsd.socket().c_str(), 1);
    toolOutput({"lpadmin", "-p", "lab", "-E", "-v", "socket://127.0.0.1:9"});
    std::vector<std::vector<std::wstring>> replies;
    for (short revision : {8, 9}) {
        auto h = start(revision);
        std::vector<std::wstring> texts;
        h->request(Session_c::GetClientPrinterData, nullptr, [&](CS_Channel& c) {
            auto optional = [&] {
                std::wstring text = L"(absent)";
                if (c.readBoolean()) {
                    wchar_t* read = c.readUTF();
                    text = read;
                    CS_Channel::releaseUTF(read);
                }
                texts.push_back(text);
            };
            ASSERT_TRUE(c.readBoolean());
            EXPECT_EQ(c.read(), 1);
            for (int i = 0; i < 4; ++i)
                optional();
            const int count = c.readInt();
            ASSERT_EQ(count, 1);
            for (int i = 0; i < 5; ++i)
                optional();
            EXPECT_EQ(c.readInt(), 1);
            EXPECT_EQ(c.readInt(), 0) << "no attached file";
        });
        ASSERT_TRUE(h->failure.empty()) << h->failure;
        ASSERT_EQ(texts.size(), 9u);
        EXPECT_EQ(texts[1], L"Macintosh");
        EXPECT_EQ(texts[4], L"lab");
        EXPECT_EQ(texts[7], L"winprint");
        EXPECT_EQ(texts[8], L"RAW");
        replies.push_back(texts);
    }
    EXPECT_EQ(replies[0], replies[1]);
    unsetenv("CUPS_SERVER");
}

// Ids the client only sends, or that no one serves, are refused by the framework.
TEST_P(SessionRequests, ClientOnlyIdsAreRefused)
{
    for (int id : {3, 4, 11}) {
        SCOPED_TRACE(id);
        auto h = start(8);
        EXPECT_NE(h->failingRequest(id, nullptr), -1);
    }
}

// The client logs: without a manager the reply is int 0; with one, three listed files of which
// the middle cannot be opened and one is empty, and request 13 naming the log, with null texts
// and with a host name that points outside the directory.
class SessionLogs : public SessionRequests {
protected:
    void TearDown() override
    {
        ClientLogManager::shutdown();
        ClientLogManager::setSettings(ClientLogSettings{});
    }
    std::string logDirectory() const { return scratch.path("home/.zu-vovezu/Logs"); }
};

INSTANTIATE_TEST_SUITE_P(Chunks, SessionLogs, ::testing::Values(1, 4096));

TEST_P(SessionLogs, TransferAndConfigure)
{
    auto h = start(8);
    h->request(Session_c::TransferClientLogs, nullptr, [](CS_Channel& c) { EXPECT_EQ(c.readInt(), 0); });

    fs::create_directories(scratch.path("home"));
    ClientLogSettings settings;
    settings.homeDirectory = [this] { return scratch.path("home"); };
    ClientLogManager::setSettings(settings);
    ASSERT_TRUE(ClientLogManager::initialize());
    h->request(Session_c::ConfigureClientLogging,
               [](CS_Channel& c) {
                   c.writeBoolean(true);
                   c.writeUTF(L"u");
                   c.writeBoolean(true);
                   c.writeUTF(L"h1");
                   c.writeInt(1);
               },
               [](CS_Channel& c) { EXPECT_TRUE(c.readBoolean()); });
    // Request 13 changes the log after its reply: the next request is served once it has.
    h->request(Session_c::ForgetCachedPassword, nullptr, [](CS_Channel& c) { c.readInt(); });
    EXPECT_NE(ClientLogManager::getManager()->getCurrentFilePath().find("/zu-vovezu_u_h1_1__"), std::string::npos);
    std::ofstream(logDirectory() + "/zu-vovezu_u_h1_1__a.log") << "first";
    fs::create_symlink(scratch.path("gone"), logDirectory() + "/zu-vovezu_u_h1_1__b.log");
    std::ofstream(logDirectory() + "/zu-vovezu_u_h1_1__c.log") << "third!";
    std::ofstream(logDirectory() + "/zu-vovezu_u_h1_1__d.log");
    std::vector<std::pair<std::wstring, std::string>> sent;
    int count = 0;
    int refused = 0;
    h->request(Session_c::TransferClientLogs, nullptr, [&](CS_Channel& c) {
        count = c.readInt();
        for (int i = 0; i < count; ++i) {
            if (!c.readBoolean()) {
                ++refused;
                continue;
            }
            wchar_t* name = c.readUTF();
            int n = c.readInt();
            std::string bytes(static_cast<size_t>(n), '\0');
            c.readFully(reinterpret_cast<unsigned char*>(bytes.data()), 0, n);
            sent.emplace_back(name, bytes);
            CS_Channel::releaseUTF(name);
        }
    });
    // The sent files move to Old after the reply: the next request is served once they have.
    h->request(Session_c::ForgetCachedPassword, nullptr, [](CS_Channel& c) { c.readInt(); });
    ASSERT_TRUE(h->failure.empty()) << h->failure;
    EXPECT_EQ(count, 4);
    EXPECT_EQ(refused, 2) << "the dangling link and the empty file";
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::pair<std::wstring, std::string>>{{L"zu-vovezu_u_h1_1__a.log", "first"},
                                                                        {L"zu-vovezu_u_h1_1__c.log", "third!"}}));
    EXPECT_TRUE(fs::exists(logDirectory() + "/Old/zu-vovezu_u_h1_1__a.log"));
    EXPECT_TRUE(fs::exists(logDirectory() + "/zu-vovezu_u_h1_1__d.log")) << "not sent, not filed away";

    const std::string before = ClientLogManager::getManager()->getCurrentFilePath();
    h->request(Session_c::ConfigureClientLogging,
               [](CS_Channel& c) {
                   c.writeBoolean(false);
                   c.writeBoolean(false);
                   c.writeInt(1);
               },
               [](CS_Channel& c) { EXPECT_TRUE(c.readBoolean()); });
    // Request 13 changes the log after its reply: the next request is served once it has.
    h->request(Session_c::ForgetCachedPassword, nullptr, [](CS_Channel& c) { c.readInt(); });
    EXPECT_EQ(ClientLogManager::getManager()->getCurrentFilePath(), before) << "null texts change nothing";
    h->request(Session_c::ConfigureClientLogging,
               [](CS_Channel& c) {
                   c.writeBoolean(false);
                   c.writeBoolean(true);
                   c.writeUTF(L"../x");
                   c.writeInt(2);
               },
               [](CS_Channel& c) { EXPECT_TRUE(c.readBoolean()); });
    // Request 13 changes the log after its reply: the next request is served once it has.
    h->request(Session_c::ForgetCachedPassword, nullptr, [](CS_Channel& c) { c.readInt(); });
    const std::string path = ClientLogManager::getManager()->getCurrentFilePath();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(logDirectory()));
    EXPECT_NE(path.find("_.._x_2__"), std::string::npos) << path;
}

} // namespace
