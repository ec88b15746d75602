#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "cs/component/CS_Class.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "dc/DisplayClient.h"
#include "dc/DisplayClientInstantiator.h"
#include "dc/EventSession.h"
#include "dc/GlobalData.h"
#include "dc/SessionData.h"
#include "dc/WndGfxImpl.h"
#include "jutl/SDL/UserEvents.h"
#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/support/HeldUntilShutdown.h"

namespace {

constexpr char Invalid[] = "Invalid requestID passed to DisplayClient::processRequest\n";
constexpr char Caught[] = "Caught exception in DisplayClient::processRequest\n";

std::string repeat(const char* line, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += line;
    return out;
}

using DisplayClientTest = DisplayClientFixture;

INSTANTIATE_TEST_SUITE_P(Chunks, DisplayClientTest, ::testing::Values(4096, 1, 2, 3));

TEST_P(DisplayClientTest, IdsWithoutAHandlerPrintTheirLineAndIgnoredIdsReadNothing)
{
    // Neither kind reads a field: each int that follows is the next request id.
    const std::vector<int> invalid = {-64, -60, -44, -2, -1, 0, 1, 2, 4, 6, 7, 40, 1000, INT32_MIN};
    const std::vector<int> ignored = {-8, 3, 18, 19, 20, 21};
    for (int id : invalid)
        host().i(id);
    for (int id : ignored)
        host().i(id);
    EXPECT_EQ(serve(), repeat(Invalid, static_cast<int>(invalid.size())));
}

TEST_P(DisplayClientTest, ABatchGoesOnAfterAnInvalidIdAndAFailedRequest)
{
    // -36 fails on its malformed string (one byte 0xFF) after reading it; the batch reads on.
    host().i(-43).i(0).i(1000).i(-36).i(1).b(0).b(1).b(0xFF).i(-8).i(-44);
    EXPECT_EQ(serve(), std::string(Invalid) + Caught);
}

TEST_P(DisplayClientTest, BatchesNestSixteenDeepAndTheSeventeenthFails)
{
    struct Case {
        int levels;
        std::string printed;
    };
    // At 17 levels the innermost -43 fails without reading; the batch around it reads its host
    // time (0) as an id, then 1000, and the last -44 is left over at the top.
    const Case cases[] = {
        {16, Invalid},
        {17, std::string(Caught) + Invalid + Invalid + Invalid},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.levels; ++i)
            host().i(-43).i(0);
        host().i(1000);
        for (int i = 0; i < c.levels; ++i)
            host().i(-44);
        EXPECT_EQ(serve(), c.printed) << c.levels;
    }
}

TEST_P(DisplayClientTest, SessionStartMakesTheStateOnceAndASecondComponentReusesIt)
{
    host().i(-11).i(Session).i(0).i(100).i(200).i(300).i(-1);
    serve();
    EXPECT_EQ(eventSessionId, Session);
    SessionData* state = GlobalData::findGlobalData()->findSessionData(Session);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getRefCount(), 1);
    EXPECT_EQ(state->getDisplayComponent(), client.get());
    EXPECT_EQ(state->getMonitorListener(), client.get());
    const DCProcessingData& processing = *state->getProcessingData();
    EXPECT_EQ(processing.lagThreshold, 100u);
    EXPECT_EQ(processing.byteRateTolerance, 200u);
    EXPECT_EQ(processing.requestRateTolerance, 300u);
    EXPECT_EQ(processing.reportsPerSecond, 0xFFFFFFFFu) << "zero-extended";
    WndGfxImpl* model = client->getObjectModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(static_cast<AbstractDCObjectModel*>(model), state->getGraphics());
    // The tag, or the whole address where the tag is 0: never 0, which would make no windows.
    const long whole = static_cast<long>(reinterpret_cast<intptr_t>(client.get()));
    EXPECT_EQ(model->getApplicationId(), client->tag() != 0 ? client->tag() : whole);
    ASSERT_NE(state->getBackingStore(), nullptr);
    EXPECT_EQ(state->getBackingStore()->getWidth(), 64u);
    EXPECT_EQ(state->getBackingStore()->getHeight(), 48u);
    AbstractgfxSurface* screen = state->getTopLevelSurface();
    ASSERT_NE(screen, nullptr);
    AbstractgfxBackingStore* store = state->getBackingStore();

    CS_RCPtr<DisplayClient*> second = addClient(9);
    host().i(-11).i(Session).i(0).i(1).i(1).i(1).i(1);
    serve(*second);
    EXPECT_EQ(state->getRefCount(), 2);
    EXPECT_EQ(processing.lagThreshold, 100u) << "the thresholds stay";
    EXPECT_EQ(second->getObjectModel(), model);
    EXPECT_EQ(state->getBackingStore(), store);
    EXPECT_EQ(state->getTopLevelSurface(), screen);
    EXPECT_EQ(state->getDisplayComponent(), client.get());

    // The first component goes; the state stays for the second and no longer names the first.
    client->release();
    client = CS_RCPtr<DisplayClient*>();
    EXPECT_EQ(eventSessionId, 0u);
    ASSERT_EQ(GlobalData::findGlobalData()->findSessionData(Session), state);
    EXPECT_EQ(state->getRefCount(), 1);
    EXPECT_EQ(state->getDisplayComponent(), nullptr);
    EXPECT_EQ(state->getMonitorListener(), nullptr);
    second->release();
    EXPECT_EQ(GlobalData::findGlobalData(), nullptr) << "the last reference takes the registry";
}

// The last reference on a session's state takes its SDL windows down, which only the main thread
// may do: a release on another thread (a bridge's dispatcher letting its channels go) leaves the
// state to the main loop, which releases it when it serves the queued call.
TEST_P(DisplayClientTest, AReleaseOffTheMainThreadLeavesTheSessionStateToTheMainLoop)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_TRUE(VL_RegisterUserEventTypes());
    host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0);
    serve();
    std::thread([this] { client->release(); }).join();
    client = CS_RCPtr<DisplayClient*>();
    ASSERT_NE(GlobalData::findGlobalData(), nullptr) << "released off the main thread";
    EXPECT_NE(GlobalData::findGlobalData()->findSessionData(Session), nullptr);
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1)
        if (event.type == static_cast<Uint32>(SessionComponentEventId))
            VL_ServiceSessionComponentEvent(event);
    EXPECT_EQ(GlobalData::findGlobalData(), nullptr) << "the main loop released the state";
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A release on another thread while the main thread serves the component's requests leaves the
// session's state, model and eventSessionId to the main thread, which lets them go when its loop
// serves the queued call (the thread sanitizer watches the two threads).
TEST_P(DisplayClientTest, AReleaseWhileTheMainThreadServesRequestsTouchesNothingOfTheSession)
{
    constexpr int Fills = 20000;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_TRUE(VL_RegisterUserEventTypes());
    host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0).i(-55).i(1).i(-23).i(1);
    serve();
    for (int i = 0; i < Fills; ++i)
        host().i(-41).rect(i % 60, 1, 3, 3);
    trees.a.channel->flush();
    std::promise<void> serving;
    std::thread releaser([this, begun = serving.get_future()] {
        begun.wait();
        client->release();
    });
    MemoryChannel& in = *trees.b.channel;
    for (int served = 0; in.available() > 0; ++served) {
        if (served == 100)
            serving.set_value();
        client->processRequest(in.readInt(), &in);
    }
    releaser.join();
    client = CS_RCPtr<DisplayClient*>();
    EXPECT_EQ(eventSessionId, Session) << "left to the main thread";
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1)
        if (event.type == static_cast<Uint32>(SessionComponentEventId))
            VL_ServiceSessionComponentEvent(event);
    EXPECT_EQ(eventSessionId, 0u);
    EXPECT_EQ(GlobalData::findGlobalData(), nullptr) << "the main loop released the state";
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_P(DisplayClientTest, AComponentStartedAgainKeepsOneReferenceOnItsLatestSession)
{
    shell.sessions[Session + 1].screen = DCRect{0, 0, 31, 31};
    host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0);
    host().i(-11).i(Session + 1).i(0).i(0).i(0).i(0).i(0);
    serve();
    EXPECT_EQ(GlobalData::findGlobalData()->findSessionData(Session), nullptr) << "its last reference went";
    SessionData* state = GlobalData::findGlobalData()->findSessionData(Session + 1);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getRefCount(), 1);
    EXPECT_EQ(client->getSessionId(), Session + 1);
    EXPECT_EQ(eventSessionId, Session + 1);
}

// A component that moves to another session while a second component still holds its first one
// must not stay that state's display component: the state outlives it and would reach it after
// its release (monitor changes, menu choices).
TEST_P(DisplayClientTest, AComponentStartedOnAnotherSessionNoLongerServesTheStateItLeft)
{
    shell.sessions[Session + 1].screen = DCRect{0, 0, 31, 31};
    host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0);
    serve();
    CS_RCPtr<DisplayClient*> second = addClient(9);
    host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0);
    serve(*second);
    host().i(-11).i(Session + 1).i(0).i(0).i(0).i(0).i(0);
    serve();
    SessionData* left = GlobalData::findGlobalData()->findSessionData(Session);
    ASSERT_NE(left, nullptr) << "the second component holds it";
    EXPECT_EQ(left->getRefCount(), 1);
    EXPECT_EQ(left->getDisplayComponent(), nullptr);
    EXPECT_EQ(left->getMonitorListener(), nullptr);
    SessionData* joined = GlobalData::findGlobalData()->findSessionData(Session + 1);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->getDisplayComponent(), client.get());
    host().i(-11).i(Session + 1).i(0).i(0).i(0).i(0).i(0);
    serve();
    EXPECT_EQ(joined->getDisplayComponent(), client.get()) << "started again on the same session";
    EXPECT_EQ(joined->getMonitorListener(), client.get());
    second->release();
}

TEST_P(DisplayClientTest, RepliesAndTheFinishedRequestGoBackToTheHost)
{
    host().i(-37).i(5).i(6).i(-38).i(-34).i(77);
    EXPECT_EQ(serve(), "");
    HostReader sent = this->sent();
    EXPECT_EQ(sent.header(), ReplyId);
    EXPECT_EQ(sent.i(), 0);
    EXPECT_EQ(sent.header(), ReplyId);
    EXPECT_EQ(sent.b(), 0) << "no clip rectangle";
    EXPECT_EQ(sent.header(), -34);
    EXPECT_EQ(sent.i(), 77);
    EXPECT_TRUE(sent.atEnd());
}

// A -34 whose value does not arrive fails as a request: its line is printed and nothing is sent.
TEST_P(DisplayClientTest, AFinishedRequestWithoutItsValueFailsAsARequest)
{
    host().i(-34);
    EXPECT_EQ(serve(), Caught);
    EXPECT_TRUE(sent().atEnd());
}

// A bridge channel takes back what a request released without its flush wrote: a key press that
// waits for the next flush must survive its channel's release and travel with the request that
// flushes (the press of a typed character goes out with its release).
TEST_P(DisplayClientTest, AKeyWithoutSendSurvivesAChannelThatTakesBackUnendedRequests)
{
    trees.b.channel->takeBackUnendedRequests(true);
    EXPECT_TRUE(client->onKeyChange(0x1E41, 0, 100, false));
    EXPECT_TRUE(client->onKeyChange(0x1E41, 2, 101, true));
    const int tag = client->tag();
    HostReader sent = this->sent();
    for (int flags : {0, 2}) {
        EXPECT_EQ(sent.header(), -1);
        EXPECT_EQ(sent.i(), 0x1E41);
        EXPECT_EQ(sent.b(), flags);
        EXPECT_EQ(sent.i(), 100 + flags / 2);
        EXPECT_EQ(sent.i(), tag);
    }
    EXPECT_TRUE(sent.atEnd());
}

TEST_P(DisplayClientTest, SendersWriteTheirFieldsAndAKeyWithoutSendWaitsForTheNextFlush)
{
    EXPECT_TRUE(client->onKeyChange(0x41, 2, 100, false));
    EXPECT_TRUE(trees.b.channel->takeSent().empty()) << "not flushed";
    EXPECT_TRUE(client->onPointerChange(10, -20, 1, 200));
    EXPECT_TRUE(client->onWindowRequest(7, DCWindowClose));
    DCRect bounds{0, 0, 640, 480};
    DCRect work{0, 20, 640, 460};
    unsigned int bits = 32;
    EXPECT_TRUE(client->onMonitorChange(1, &bounds, &work, &bits, 0));
    EXPECT_FALSE(client->onDeviceChange(static_cast<DCDeviceChangeId>(5), 1));
    EXPECT_TRUE(client->onDeviceChange(DCDeviceChange1, 3));
    EXPECT_TRUE(client->processChangeNotification(12, 3400, 56, true));

    const int tag = client->tag();
    const std::vector<std::vector<int>> expected = {
        {-1, 0x41, 2, 100, tag},  // the key first, its flags as one raw byte
        {1, 10, -20, 1, 200, tag},
        {2, 7, 0xFFFE, tag},
        {7, 1, 0, 0, 640, 480, 0, 20, 640, 460, 32, 0},
        {-2, 1, 3},
        {6, 12, 3400, 56, 1},  // the peer's revision is not known: four ints
    };
    HostReader sent = this->sent();
    for (const std::vector<int>& request : expected) {
        EXPECT_EQ(sent.header(), request[0]);
        for (size_t i = 1; i < request.size(); ++i)
            EXPECT_EQ(request[0] == -1 && i == 2 ? sent.b() : sent.i(), request[i]) << request[0] << " field " << i;
    }
    EXPECT_TRUE(sent.atEnd());
}

TEST_P(DisplayClientTest, DataTypesAndEvents)
{
    struct Case {
        int id;
        int type;
    };
    const Case cases[] = {{-33, 4}, {-1, 4}, {0, 4}, {1, 4}, {2, 4}, {4, 4}, {40, 4}, {41, 4},
                          {-34, 8}, {6, 8},  {7, 8}, {-43, 2}, {3, 2},  {0x1002, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(client->getDataType(c.id), c.type) << c.id;
    EXPECT_TRUE(client->onProcessEvent(2));
    EXPECT_TRUE(client->onProcessEvent(1));
    EXPECT_FALSE(client->onProcessEvent(3));
    EXPECT_EQ(client->getProgramMonitor()->getLastError(), 3015u);
    EXPECT_TRUE(client->destroy());
}

// The framework's last shutdown lets go of components still held (a closed channel queued on a
// dispatcher); a display component among them, released but for that last reference, hands itself
// back to its class, which the finish deletes only after that shutdown.
TEST(DisplayModule, AComponentThatTheLastShutdownLetsGoFindsItsClass)
{
    ComponentDisplayStart();
    CS_RCPtr<CS_Component*> component = newRegisteredComponent(DisplayClient::m_className);
    ASSERT_TRUE(component);
    component->initialize();
    component->release();
    HeldUntilShutdown holder(component);
    component.reset();
    ComponentDisplayFinish();
    EXPECT_FALSE(holder.held());
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
    EXPECT_EQ(GlobalData::findGlobalData(), nullptr) << "the released component let go of the registry";
}

}  // namespace
