#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "dc/DCTickSource.h"
#include "dc/EventSession.h"
#include "dc/GlobalData.h"
#include "dc/SessionData.h"
#include "jutl/SDL/UserEvents.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/dc/support/RecordingTarget.h"

namespace {

unsigned long long g_now = 100000;
unsigned long long testClock() { return g_now; }

// Each fill takes the time it is given on the test clock.
class TimedTarget : public RecordingTarget {
public:
    unsigned long long fillTime = 10;
    void fillRectangle(unsigned long gc, unsigned long s, long l, long t, long r, long b) override
    {
        g_now += fillTime;
        RecordingTarget::fillRectangle(gc, s, l, t, r, b);
    }
};

class DisplayBatchTest : public DisplayClientFixture {
protected:
    DisplayBatchTest() : m_previousClock(SetDCTickSource(testClock)) {}
    ~DisplayBatchTest() override { SetDCTickSource(m_previousClock); }

    // Session start with the report thresholds: no lag is ever reportable, any rate change is.
    void startSession()
    {
        host().i(-11).i(Session).i(0).i(0x7FFFFFFF).i(0).i(0).i(10);
        serve();
        client->setRequestTarget(&target);
        // The input handlers report nothing without an event session.
        eventSessionId = 0;
    }
    // A batch of fills, with the acknowledgement fields for peers of revision 4 or more.
    void batch(int fills, bool acknowledging = false)
    {
        host().i(-43).i(0);
        if (acknowledging)
            host().i(0).i(0);
        for (int i = 0; i < fills; ++i)
            host().i(-41).rect(1, 1, 2, 2);
        host().i(-44);
    }

    TimedTarget target;

private:
    DCTickFunction m_previousClock;
};

INSTANTIATE_TEST_SUITE_P(Chunks, DisplayBatchTest, ::testing::Values(4096, 1, 2, 3));

// SDL's video on its dummy driver while alive, so that pumping runs a real driver's pump; the
// queue is emptied at the end.
struct DummyVideo {
    DummyVideo() : up(SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy") && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    ~DummyVideo()
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (up)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    DummyVideo(const DummyVideo&) = delete;
    DummyVideo& operator=(const DummyVideo&) = delete;
    const bool up;
};

// The types of the events queued, in order.
std::vector<Uint32> queuedTypes()
{
    SDL_Event events[64];
    const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    std::vector<Uint32> types;
    for (int i = 0; i < n; ++i)
        types.push_back(events[i].type);
    return types;
}

TEST_P(DisplayBatchTest, EventsArePumpedAfterTwentyFiveMillisecondsOnlyAndOnlyInputAndFrameEvents)
{
    DummyVideo video;
    ASSERT_TRUE(video.up) << SDL_GetError();
    ASSERT_TRUE(VL_RegisterUserEventTypes());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const Uint32 other = SDL_RegisterEvents(1);
    const Uint32 frame = static_cast<Uint32>(DisplayComponentEventId);
    startSession();
    const Uint32 pushed[] = {SDL_KEYDOWN, other, frame, SDL_JOYAXISMOTION, SDL_MOUSEMOTION, SDL_WINDOWEVENT,
                             SDL_KEYMAPCHANGED};
    for (Uint32 type : pushed) {
        SDL_Event event{};
        event.type = type;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    const std::vector<Uint32> all(std::begin(pushed), std::end(pushed));

    // Two fills of 10 ms: 20 ms since the batch began, no pumping.
    batch(2);
    serve();
    EXPECT_EQ(queuedTypes(), all);
    // After the third fill 30 ms have passed: the input and frame events are taken.
    batch(3);
    serve();
    EXPECT_EQ(queuedTypes(), (std::vector<Uint32>{other, SDL_JOYAXISMOTION}));
    EXPECT_EQ(target.calls.size(), 5u);
}

TEST_P(DisplayBatchTest, PumpedEventsReachTheHandlersInQueueOrderBetweenTwoRequests)
{
    DummyVideo video;
    ASSERT_TRUE(video.up) << SDL_GetError();
    ASSERT_TRUE(VL_RegisterUserEventTypes());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    startSession();
    eventSessionId = Session;
    const Uint32 frame = static_cast<Uint32>(DisplayComponentEventId);
    int x = 0;
    const Uint32 motion = SDL_MOUSEMOTION;
    for (Uint32 type : {motion, frame, motion, frame, motion}) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = ++x;
            event.motion.y = 10 * x;
        } else {
            event.user.code = x == 1 ? 1 : 0;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    trees.b.channel->takeSent();
    batch(3);
    serve();
    HostReader sent = this->sent();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(sent.header(), 1) << "a pointer request";
        EXPECT_EQ(sent.i(), i);
        EXPECT_EQ(sent.i(), 10 * i);
        sent.i();  // buttons
        sent.i();  // time
        EXPECT_EQ(sent.i(), client->tag());
    }
    EXPECT_TRUE(sent.atEnd());
    EXPECT_EQ(target.calls.size(), 3u) << "the batch went on after the events";
    EXPECT_TRUE(queuedTypes().empty()) << "the frame's events were taken too";
}

// A click on one of the client's own windows (here the menu popup's kind) while a long batch is
// served is that window's, as in the main loop; the host hears nothing of it.
TEST_P(DisplayBatchTest, PumpedEventsOfTheClientsOwnWindowsGoToThoseWindows)
{
    DummyVideo video;
    ASSERT_TRUE(video.up) << SDL_GetError();
    ASSERT_TRUE(VL_RegisterUserEventTypes());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    startSession();
    eventSessionId = Session;
    std::shared_ptr<ui::Window> popup = ui::Window::createPopup(0, 0, 100, 40);
    int clicks = 0;
    popup->add<ui::Button>(ui::Frame{0, 0, 100, 40}, "row", "Row").setAction([&clicks](ui::Button&) { ++clicks; });
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = popup->id();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = 50;
        event.button.y = 20;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    trees.b.channel->takeSent();
    batch(3);
    serve();
    EXPECT_EQ(clicks, 1) << "the popup's row was clicked";
    EXPECT_TRUE(sent().atEnd()) << "no pointer request reached the host";
    EXPECT_EQ(target.calls.size(), 3u);
    popup->close();
}

TEST_P(DisplayBatchTest, ABatchOfOnlyItsEndTakesNoSampleAndSendsNothing)
{
    startSession();
    trees.b.channel->takeSent();
    for (int i = 0; i < 10; ++i) {
        batch(0);
        serve();
    }
    EXPECT_TRUE(trees.b.channel->takeSent().empty());
    EXPECT_TRUE(target.calls.empty());
    const DCProcessingData& processing =
        *GlobalData::findGlobalData()->findSessionData(Session)->getProcessingData();
    EXPECT_EQ(processing.ringIndex, 0);
    EXPECT_EQ(processing.samples[1].milliseconds, 0u);
}

TEST_P(DisplayBatchTest, WhatABatchDrewIsShownAtItsEnd)
{
    host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0);
    host().i(-55).i(3).i(-23).i(3).i(-41).rect(1, 1, 4, 4);
    serve();
    SessionData* state = GlobalData::findGlobalData()->findSessionData(Session);
    ASSERT_NE(state, nullptr);
    state->ProcessInvalidRect();
    batch(2);
    serve();
    EXPECT_EQ(state->getInvalidBox().right, 0) << "shown and emptied";
    EXPECT_EQ(state->getInvalidBox().left, 32000);
}

TEST_P(DisplayBatchTest, FiveSampledBatchesSendTheThroughputReportByRevision)
{
    struct Case {
        int revision;  // -1: not in the version map
        std::vector<int> report;
    };
    // Each batch: 8 bytes after the host's time (one fill and the end; from revision 4 also the two
    // acknowledgement ints), one request, 100 ms.
    const Case cases[] = {
        {-1, {0, 80, 10, 0}},
        {3, {0, 0, 0}},
        {4, {0, 100, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        if (c.revision >= 0)
            trees.b.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                     {DisplayClient::m_peerClassName, CS_Version(4, 0, c.revision, 0)}});
        CS_RCPtr<DisplayClient*> component = addClient(ClientId + 10 + static_cast<unsigned int>(c.revision + 1));
        host().i(-11).i(Session + 1 + static_cast<unsigned int>(c.revision + 1)).i(0).i(0x7FFFFFFF).i(0).i(0).i(10);
        serve(*component);
        component->setRequestTarget(&target);
        eventSessionId = 0;
        target.fillTime = 100;
        trees.b.channel->takeSent();
        for (int i = 0; i < 4; ++i) {
            batch(1, c.revision >= 4);
            serve(*component);
        }
        EXPECT_TRUE(trees.b.channel->takeSent().empty()) << "no report before five samples";
        batch(1, c.revision >= 4);
        serve(*component);
        HostReader sent(trees.a.owner(), trees.b.channel->takeSent(), component->getId());
        EXPECT_EQ(sent.header(), 6);
        std::vector<int> fields;
        while (!sent.atEnd())
            fields.push_back(sent.i());
        EXPECT_EQ(fields, c.report);
        component->release();
    }
}

}  // namespace
