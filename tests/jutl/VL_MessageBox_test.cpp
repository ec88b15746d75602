/*
 * Tests message boxes that worker threads ask for through SDL user events. Off the main thread,
 * VL_MessageBox queues an event with a request record and waits on the record's condition until
 * the servicing side has stored the chosen button; on the main thread it shows the box itself.
 * Reconnect requests travel as the same kind of event but go to an installable handler and are
 * freed by the servicing side. The fixture starts SDL and registers the event types before the
 * first test, and the tests share that one queue and handler table.
 */
#include "jutl/SDL/MessageBoxRequests.h"
#include "jutl/SDL/UserEvents.h"
#include "jutl/SDL/VL_MessageBox.h"
#include "jutl/Signal.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionEventServicer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// SDL with only its events subsystem, and the program's event types.
class SdlEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Has to come before SDL_Init, which otherwise installs SDL's own handlers for interrupt
        // and termination signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_TRUE(VL_RegisterUserEventTypes());
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    // VL_MessageBox on a thread other than the main one, as the program calls it.
    static int messageBoxFromWorker(const char* title, const char* text, int flags)
    {
        int result = 0;
        // The join ends before result is read, so the captured reference stays valid and the value
        // is complete.
        std::thread([&] { result = VL_MessageBox(title, text, flags); }).join();
        return result;
    }

    static int queuedSessionEvents()
    {
        // Pumping first brings pending events into the queue. With a null array the peek only
        // counts the matching events and leaves them there.
        SDL_PumpEvents();
        const auto type = static_cast<Uint32>(SessionComponentEventId);
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type);
    }
};

TEST_F(SdlEventsTest, FourConsecutiveTypesRegisteredOnce)
{
    const int first = ChannelProcessorEventId;
    EXPECT_GE(first, static_cast<int>(SDL_USEREVENT));
    EXPECT_EQ(SessionComponentEventId, first + 1);
    EXPECT_EQ(DisplayComponentEventId, first + 2);
    EXPECT_EQ(ApplicationComponentEventId, first + 3);
    // A repeated registration must succeed without handing out new types, since events already
    // queued carry the first ones.
    EXPECT_TRUE(VL_RegisterUserEventTypes());
    EXPECT_EQ(ChannelProcessorEventId, first);
    EXPECT_TRUE(VL_IsMainThread());
    // Starts as true so that the test fails if the thread never stores its answer.
    bool onWorker = true;
    std::thread([&] { onWorker = VL_IsMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST_F(SdlEventsTest, MessageBoxResultsFollowTheChosenButton)
{
    struct Case {
        int flags;
        int chosen;
        int result;
    };
    // With flags 36 or 4 the box has two buttons: button 1 (YES) gives 6 and button 0 (NO) gives
    // 7. With 16 or 0 there is only OK, which gives 1. A choice of -1 means closed without a
    // button and counts as 6 or 1, so closing a question is taken as YES.
    const Case cases[] = {
        {36, 1, 6}, {36, 0, 7}, {36, -1, 6}, {4, 0, 7}, {16, 0, 1}, {16, -1, 1}, {0, 0, 1},
    };
    for (const Case& c : cases) {
        SessionEventServicer servicer(c.chosen);
        EXPECT_EQ(messageBoxFromWorker("Title", "Text", c.flags), c.result) << c.flags << " " << c.chosen;
        // One answered box shows that the result came through the event and that the request was
        // queued only once.
        EXPECT_EQ(servicer.answeredBoxes(), 1);
    }
}

TEST_F(SdlEventsTest, MessageBoxButtonsAndTexts)
{
    SessionEventServicer servicer(1);
    messageBoxFromWorker("Caption", "Question?", 36);
    SessionEventServicer::Box box = servicer.lastBox();
    EXPECT_EQ(box.flags, static_cast<Uint32>(SDL_MESSAGEBOX_WARNING));
    EXPECT_EQ(box.title, "Caption");
    EXPECT_EQ(box.message, "Question?");
    // Stops the test here on a wrong count, as the lines below index into the list.
    ASSERT_EQ(box.buttons.size(), 2u);
    EXPECT_EQ(box.buttonTexts[0], "NO");
    EXPECT_EQ(box.buttons[0].buttonid, 0);
    EXPECT_EQ(box.buttons[0].flags, 0u);
    // YES is second in the list but has id 1 and is the choice of the Return key. The result
    // follows the id, not the position.
    EXPECT_EQ(box.buttonTexts[1], "YES");
    EXPECT_EQ(box.buttons[1].buttonid, 1);
    EXPECT_EQ(box.buttons[1].flags, static_cast<Uint32>(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT));

    // A null title and an empty text are both replaced by "Warning".
    messageBoxFromWorker(nullptr, "", 16);
    box = servicer.lastBox();
    EXPECT_EQ(box.title, "Warning");
    EXPECT_EQ(box.message, "Warning");
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttonTexts[0], "OK");
    EXPECT_EQ(box.buttons[0].buttonid, 0);
    EXPECT_EQ(box.buttons[0].flags, static_cast<Uint32>(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT));
}

TEST_F(SdlEventsTest, MessageBoxKeepsWaitingThroughAWakeUpWithoutAnAnswer)
{
    int result = 0;
    // Tells this thread whether VL_MessageBox has returned, without joining the caller.
    Signal returned;
    std::thread caller([&] {
        result = VL_MessageBox("T", "Q", 36);
        returned.set();
    });
    SDL_Event event;
    // No servicer runs in this test. The event is taken off the queue by hand, so that the test
    // decides when the answer comes.
    ASSERT_EQ(SDL_WaitEventTimeout(&event, 20000), 1);
    ASSERT_EQ(event.type, static_cast<Uint32>(SessionComponentEventId));
    ASSERT_EQ(event.user.code, SessionEventMessageBox);
    auto* request = static_cast<VL_MessageBoxRequest*>(event.user.data1);
    // Taking the lock means the caller is inside its wait; wake it without an answer.
    SDL_LockMutex(request->lock);
    // Acts like a spurious wake-up, which condition variables permit: the wait ends although no
    // button is stored. The caller therefore has to check for an answer and wait again.
    SDL_CondBroadcast(request->condition);
    SDL_UnlockMutex(request->lock);
    // It must not come back before the answer (a short look: returning takes microseconds).
    const bool returnedEarly = returned.wait(100) == WAIT_OBJECT_0;
    EXPECT_FALSE(returnedEarly);
    // After an early return the request may no longer exist, so the event must not be serviced
    // then.
    if (!returnedEarly) {
        // The function passed in takes the place of the real display. It picks button 0, which is
        // NO and gives 7.
        VL_ServiceSessionComponentEvent(event, [](const SDL_MessageBoxData*, int* buttonId) {
            *buttonId = 0;
            return 0;
        });
    }
    caller.join();
    EXPECT_EQ(result, 7);
}

TEST_F(SdlEventsTest, MessageBoxOnTheMainThreadShowsTheBoxItself)
{
    // No display: the box cannot be shown and counts as closed without a button.
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(VL_IsMainThread());
    EXPECT_EQ(VL_MessageBox("T", "Q", 36), 6);
    EXPECT_EQ(VL_MessageBox("T", "Q", 16), 1);
    // The main thread must not queue a request, because it would then wait for an event that it
    // has to service itself.
    EXPECT_EQ(queuedSessionEvents(), 0);
}

// What the code-3 handler was handed, copied while the request was alive.
struct SeenReconnectRequest {
    bool show;
    // Keeps a null text apart from an empty one.
    std::optional<std::string> text;
    // Only compared as an address, never followed.
    int* counter;
    int maximum;
};
// The handler runs on whichever thread services the event while the test reads the list on its
// own, so both take this lock.
std::mutex g_seenLock;
std::vector<SeenReconnectRequest> g_seenReconnects;

void recordReconnect(void* data)
{
    const auto& request = *static_cast<VL_ReconnectBoxRequest*>(data);
    std::lock_guard<std::mutex> lock(g_seenLock);
    g_seenReconnects.push_back({request.show != 0,
                                request.text != nullptr ? std::optional<std::string>(request.text) : std::nullopt,
                                request.counter, request.maximum});
}

// Reconnect-box requests reach the installed code-3 handler with their own copy of the text, and
// are freed with or without one (LeakSanitizer watches the last).
TEST_F(SdlEventsTest, ReconnectBoxRequestsReachTheInstalledHandler)
{
    // Returns the handler that was installed before, here none. It is set before the servicer
    // starts, as a request serviced without a handler is freed unseen.
    EXPECT_EQ(VL_SetSessionEventHandler(SessionEventReconnectBox, recordReconnect), nullptr);
    SessionEventServicer servicer(0);
    int counter = 2;
    char text[] = "Reconnecting...";
    VL_ReconnectMessageBox(1, text, &counter, 5);
    std::strcpy(text, "changed");  // the request holds its own copy
    VL_ReconnectMessageBox(0, nullptr, nullptr, 0);
    // Both requests must have been serviced before the list is read; the wait is bounded so that a
    // lost one fails the test instead of hanging it.
    ASSERT_TRUE(servicer.waitForReconnectRequests(2, 20000));
    {
        std::lock_guard<std::mutex> lock(g_seenLock);
        ASSERT_EQ(g_seenReconnects.size(), 2u);
        EXPECT_TRUE(g_seenReconnects[0].show);
        EXPECT_EQ(g_seenReconnects[0].text, std::optional<std::string>("Reconnecting..."));
        // The counter is passed on as a pointer and not copied like the text, so the caller's
        // variable has to outlive the request.
        EXPECT_EQ(g_seenReconnects[0].counter, &counter);
        EXPECT_EQ(g_seenReconnects[0].maximum, 5);
        EXPECT_FALSE(g_seenReconnects[1].show);
        EXPECT_EQ(g_seenReconnects[1].text, std::nullopt);
        EXPECT_EQ(g_seenReconnects[1].counter, nullptr);
    }
    EXPECT_EQ(VL_SetSessionEventHandler(SessionEventReconnectBox, nullptr), recordReconnect);
    SDL_Event event;
    // Clears the fields that the test does not set.
    std::memset(&event, 0, sizeof event);
    event.type = static_cast<Uint32>(SessionComponentEventId);
    event.user.code = SessionEventReconnectBox;
    // Servicing takes ownership of the record and its text, so both are allocated here rather than
    // placed on the stack. The event is passed directly and never queued, so the running servicer
    // cannot take it.
    event.user.data1 = new VL_ReconnectBoxRequest{1, SDL_strdup("unseen"), &counter, 1};
    EXPECT_FALSE(VL_ServiceSessionComponentEvent(event)) << "no handler: freed, not served";
    std::lock_guard<std::mutex> lock(g_seenLock);
    // Still 2: the removed handler was not called.
    EXPECT_EQ(g_seenReconnects.size(), 2u);
}

void* g_handled = nullptr;
// Starts at -1, which is none of the codes a handler is installed for here.
Sint32 g_handledBy = -1;

// Handlers are plain function pointers and cannot capture anything, so they leave their result in
// the globals above. Each code gets a function with its own address, which lets the test tell
// which one ran and which one was returned.
template <Sint32 Code>
void recordHandled(void* data)
{
    g_handled = data;
    g_handledBy = Code;
}

// Codes 0 to 2 go to the handlers that modules installed, codes 4 and 5 stay this library's,
// other codes and events without a record are not serviced.
TEST_F(SdlEventsTest, SessionCodesReachTheirInstalledHandlers)
{
    int dummy = 0;
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = static_cast<Uint32>(SessionComponentEventId);
    event.user.data1 = &dummy;
    // Before any handler is installed, 0 to 2 are refused just like codes outside the known range.
    for (Sint32 code : {0, 1, 2, 6, -1}) {
        event.user.code = code;
        EXPECT_FALSE(VL_ServiceSessionComponentEvent(event)) << code;
    }
    EXPECT_EQ(VL_SetSessionEventHandler(0, recordHandled<0>), nullptr);
    EXPECT_EQ(VL_SetSessionEventHandler(2, recordHandled<2>), nullptr);
    for (Sint32 code : {4, 5, 6, -1})
        EXPECT_EQ(VL_SetSessionEventHandler(code, recordHandled<3>), nullptr) << code;
    for (Sint32 code : {0, 2}) {
        g_handled = nullptr;
        event.user.code = code;
        EXPECT_TRUE(VL_ServiceSessionComponentEvent(event)) << code;
        EXPECT_EQ(g_handled, &dummy);
        EXPECT_EQ(g_handledBy, code);
    }
    // Handlers are kept per code: those for 0 and 2 do not serve the code between them.
    event.user.code = 1;
    EXPECT_FALSE(VL_ServiceSessionComponentEvent(event));
    event.user.code = 0;
    // Without a record the event is refused even though a handler for code 0 is installed.
    event.user.data1 = nullptr;
    EXPECT_FALSE(VL_ServiceSessionComponentEvent(event)) << "no record";
    // Setting null removes the handler and returns it. This also leaves the table as the other
    // tests in the process expect it.
    EXPECT_EQ(VL_SetSessionEventHandler(0, nullptr), recordHandled<0>);
    EXPECT_EQ(VL_SetSessionEventHandler(2, nullptr), recordHandled<2>);
    event.user.data1 = &dummy;
    EXPECT_FALSE(VL_ServiceSessionComponentEvent(event)) << "removed";
    event.user.code = SessionEventMessageBox;
    event.user.data1 = nullptr;
    EXPECT_FALSE(VL_ServiceSessionComponentEvent(event));
    // The type must be checked before the record is used. The code still names a message box, but
    // data1 points to a plain int that must not be read as a request.
    event.type = static_cast<Uint32>(DisplayComponentEventId);
    event.user.data1 = &dummy;
    EXPECT_FALSE(VL_ServiceSessionComponentEvent(event));
}

} // namespace
