// SDL events in, the display component's requests to the host out: synthetic events handed to
// the input handler (SDL's dummy video driver where windows are needed), and the requests read
// back from what the component's channel passed on to the host.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dc/DCTickSource.h"
#include "dc/EventSession.h"
#include "dc/GlobalData.h"
#include "dc/SDL/EventHandlerSDL.h"
#include "dc/DCObjectFactory.h"
#include "dc/SDL/SDLPresentationKinds.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/SessionData.h"
#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/dc/support/InputDispatch.h"
#include "tests/dc/support/InputRequests.h"
#include "jutl/SDL/UserEvents.h"

namespace {

// The value is wider than 32 bits on purpose of the check in requests(), which compares only the
// low half: 0x1234567890 becomes 0x34567890.
constexpr unsigned long long Tick = 0x1234567890ULL;

// What the component's channel has passed on to the host, read at each request's time stamp:
// a request that was flushed has reached it before the next one is made.
MemoryChannel* watchedChannel = nullptr;
// The bytes taken from the channel since the last requests() or discard(). takeSent() is called
// many times during one sequence, so the pieces are joined here before they are parsed.
std::vector<unsigned char> passedBytes;
// Its points are offsets into passedBytes, each marking how far the stream had got at one moment.
// The two must be cleared together, or old offsets would refer to new bytes.
PassedOn passedOn;

// Serves as the component's tick source and uses the call as a probe: whatever has reached the
// channel by the time a stamp is read is moved to passedBytes, and the length so far is noted as a
// point. The returned time is the same on each call, so the stamp in a request can be compared
// exactly.
unsigned long long fixedTick()
{
    // The pointer is null while the fixture is set up and after it is gone, and then only the tick
    // is returned.
    if (watchedChannel != nullptr) {
        const std::vector<unsigned char> bytes = watchedChannel->takeSent();
        passedBytes.insert(passedBytes.end(), bytes.begin(), bytes.end());
        passedOn.points.insert(passedBytes.size());
    }
    return Tick;
}

// Builds the event from zeroes, so that fields not set here, such as the repeat count, are 0. The
// mod argument is the modifier state SDL would report with the event, and the caller must keep it
// in step with the keys of the sequence; a mismatch is itself an input the tests use.
SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod)
{
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}
SDL_Event down(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0) { return keyEvent(SDL_KEYDOWN, scancode, sym, mod); }
SDL_Event up(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0) { return keyEvent(SDL_KEYUP, scancode, sym, mod); }

// Input and editing events keep their text in different members of the SDL_Event union, so the
// field is chosen by type. snprintf always terminates the text and cuts it to the event's fixed
// array, so test strings have to be short.
SDL_Event textEvent(Uint32 type, const char* utf8)
{
    SDL_Event event{};
    event.type = type;
    char* field = type == SDL_TEXTINPUT ? event.text.text : event.edit.text;
    std::snprintf(field, SDL_TEXTINPUTEVENT_TEXT_SIZE, "%s", utf8);
    return event;
}
SDL_Event text(const char* utf8) { return textEvent(SDL_TEXTINPUT, utf8); }
SDL_Event editing(const char* utf8) { return textEvent(SDL_TEXTEDITING, utf8); }

SDL_Event motion(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}
SDL_Event button(bool pressed, Uint8 which, int x, int y)
{
    SDL_Event event{};
    event.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = which;
    event.button.x = x;
    event.button.y = y;
    return event;
}
// Only the vertical step is set; the position fields stay 0, and the expected wheel requests
// accordingly carry 0 0.
SDL_Event wheel(int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    return event;
}
// The code opens (1) or closes (0) an event-source frame on the session; the tests use 7 as a code
// that must change nothing.
SDL_Event displayComponent(Sint32 code)
{
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = code;
    return event;
}

// Offers the event to the input dispatch first and passes on only what that did not take, so the
// tests can mix keys, pointer, window and frame events in one sequence.
void hand(const SDL_Event& event)
{
    if (!handInputEvent(event))
        EventHandlerSDL::SDLDisplayComponentEvent(event);
}

// Gives each test a served session, a fixed clock that also watches the channel, and a handler
// without leftovers from the test before. Tests hand events in and then call requests() to read
// and consume everything that was sent because of them.
class InputEvents : public DisplayClientFixture {
protected:
    InputEvents() : m_previousTick(SetDCTickSource(&fixedTick))
    {
        EventHandlerSDL::Initialize();
        // The session is made by a message from the host, so the message has to be served before
        // the lookup below can find the session.
        host().i(-11).i(Session).i(0).i(100).i(200).i(300).i(1);
        serve();
        session = GlobalData::findGlobalData()->findSessionData(Session);
        sent();
        // Set only after the setup traffic has been drained, so that the first requests() of a
        // test starts with that test's own bytes.
        watchedChannel = trees.b.channel.get();
        // A clean composition state: the handler's state lives for the whole process.
        EventHandlerSDL::ClientIME_ResetText();
        // The returned code, the flags and the keypad mark are all dropped here; the call is made
        // for what looking up a Backspace does to the handler's own state.
        long flags = 0;
        bool keypad = false;
        EventHandlerSDL::GetHostKeyCode(SDL_SCANCODE_BACKSPACE, 0, flags, keypad);
    }
    // The channel belongs to the base fixture, which is destroyed after this body has run. The
    // pointer is cleared first, so that a later tick cannot reach a channel that no longer exists.
    ~InputEvents() override
    {
        watchedChannel = nullptr;
        SetDCTickSource(m_previousTick);
    }

    // The requests sent since the last call; every one carries the fixed tick, and one that was
    // not flushed at once ends in "~".
    std::vector<std::string> requests()
    {
        // Collects what arrived after the last time stamp was read; fixedTick() has already taken
        // everything before that.
        const std::vector<unsigned char> last = trees.b.channel->takeSent();
        passedBytes.insert(passedBytes.end(), last.begin(), last.end());
        passedOn.total = passedBytes.size();
        // The end of the stream is a point as well: the last request has no later time stamp that
        // could mark it as passed on.
        passedOn.points.insert(passedBytes.size());
        HostReader reader(trees.a.owner(), passedBytes, ClientId);
        // The cast keeps the low 32 bits of the tick, 0x34567890, as the value each request is
        // compared with.
        std::vector<std::string> lines = inputRequests(reader, client->tag(), static_cast<unsigned int>(Tick), &passedOn);
        passedBytes.clear();
        passedOn = PassedOn{};
        return lines;
    }

    // Drops what was sent so far.
    void discard()
    {
        // Draining the channel is not enough, because fixedTick() may already have moved part of
        // the traffic to passedBytes; both places are emptied.
        sent();
        passedBytes.clear();
        passedOn = PassedOn{};
    }

    SessionData* session = nullptr;

private:
    // Holds the tick source that was active before the fixture, for the destructor to put back.
    DCTickFunction m_previousTick;
};

// TEST_P bodies run only for an instantiated suite; with a single value each of them runs once.
INSTANTIATE_TEST_SUITE_P(Whole, InputEvents, ::testing::Values(4096));

// One table row: the events are handed over in order, and the requests of the whole row are then
// compared at once. In a key line the last number is a set of bits: 2 marks a release, 4 a
// character, and 1 is seen on right-hand and extended keys, so a right Control's release ends in 1
// + 2 = 3. A character's code is its code point shifted left by eight bits: U+20AC gives 20AC00.
struct Sequence {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<std::string> expected;
};

TEST_P(InputEvents, KeysTextAndCompositions)
{
    const Uint16 lctrl = KMOD_LCTRL, lgui = KMOD_LGUI, lalt = KMOD_LALT;
    // Composition rows send only the difference to the text already sent. For "ab", "ac" and a
    // commit of "ac", the host gets A and B, then one 0008 and C, and the commit adds nothing. In
    // the shrinking row the step from "ab" to "a" has already sent 0008, so the Backspace key
    // itself sends nothing, and the step to "" sends the second one. Rows about missed releases
    // leave a modifier out of a later event's mod, and the releases then come before that event's
    // own key.
    const std::vector<Sequence> sequences = {
        {"return_pressed_and_released",
         {down(SDL_SCANCODE_RETURN, SDLK_RETURN), up(SDL_SCANCODE_RETURN, SDLK_RETURN)},
         {"key 1C0D 0", "key 1C0D 2"}},
        {"letters_arrive_as_text_only",
         {down(SDL_SCANCODE_A, SDLK_a), text("a"), up(SDL_SCANCODE_A, SDLK_a)},
         {"key 1E41 0~", "key 1E41 2"}},
        {"extended_keys",
         {down(SDL_SCANCODE_LEFT, SDLK_LEFT), down(SDL_SCANCODE_DELETE, SDLK_DELETE),
          down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), down(SDL_SCANCODE_F10, SDLK_F10)},
         {"key 4B25 1", "key 532E 1", "key 1C0D 1", "key 4479 0"}},
        {"keypad_digits_only_as_text",
         {down(SDL_SCANCODE_KP_7, SDLK_KP_7), text("7"), up(SDL_SCANCODE_KP_7, SDLK_KP_7)},
         {"key 3700 4~", "key 3700 6"}},
        {"command_c_reaches_the_host_as_control_c",
         {down(SDL_SCANCODE_LGUI, SDLK_LGUI, lgui), down(SDL_SCANCODE_C, SDLK_c, lgui), text("c"),
          up(SDL_SCANCODE_C, SDLK_c, lgui), up(SDL_SCANCODE_LGUI, SDLK_LGUI)},
         {"key 1D11 0", "key 2E43 0", "key 0043 0~", "key 0043 2", "key 2E43 2", "key 1D11 2"}},
        {"option_frames_a_character_with_control",
         {down(SDL_SCANCODE_LALT, SDLK_LALT, lalt), text("\xC3\xA5"), up(SDL_SCANCODE_LALT, SDLK_LALT)},
         {"key 3812 0", "key 1D11 0", "key E500 4~", "key E500 6", "key 1D11 2", "key 3812 2"}},
        {"non_ascii_text_as_characters",
         {text("\xE2\x82\xAC")},
         {"key 20AC00 4~", "key 20AC00 6"}},
        {"composition_change_and_commit",
         {editing("ab"), editing("ac"), text("ac")},
         {"key 1E41 0~", "key 1E41 2", "key 3042 0~", "key 3042 2", "key 0008 0~", "key 0008 2",
          "key 2E43 0~", "key 2E43 2"}},
        {"composition_shrinking_by_one_swallows_the_backspace",
         {editing("ab"), editing("a"), down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), editing(""),
          text("")},
         {"key 1E41 0~", "key 1E41 2", "key 3042 0~", "key 3042 2", "key 0008 0~", "key 0008 2",
          "key 0008 0~", "key 0008 2"}},
        {"the_composition_owns_return",
         {editing("k"), down(SDL_SCANCODE_RETURN, SDLK_RETURN), up(SDL_SCANCODE_RETURN, SDLK_RETURN), text("k")},
         {"key 254B 0~", "key 254B 2"}},
        {"a_missed_release_is_repaired_at_the_next_key",
         {down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, lctrl), down(SDL_SCANCODE_RETURN, SDLK_RETURN)},
         {"key 1D11 0", "key 1D11 2", "key 1C0D 0"}},
        {"every_missed_release_in_order",
         {down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, lctrl), down(SDL_SCANCODE_RCTRL, SDLK_RCTRL, lctrl | KMOD_RCTRL),
          down(SDL_SCANCODE_LALT, SDLK_LALT, lctrl | KMOD_RCTRL | lalt),
          down(SDL_SCANCODE_RALT, SDLK_RALT, lctrl | KMOD_RCTRL | KMOD_ALT),
          down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, lctrl | KMOD_RCTRL | KMOD_ALT | KMOD_LSHIFT),
          down(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, lctrl | KMOD_RCTRL | KMOD_ALT | KMOD_SHIFT),
          down(SDL_SCANCODE_RETURN, SDLK_RETURN)},
         {"key 1D11 0", "key 1D11 1", "key 3812 0", "key 3812 1", "key 2A10 0", "key 3610 0", "key 1D11 2",
          "key 1D11 3", "key 3812 2", "key 3812 3", "key 2A10 2", "key 3610 3", "key 1C0D 0"}},
        {"an_alt_the_client_never_saw_is_released",
         {down(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt), up(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt)},
         {"key 3812 2", "key 1C0D 0", "key 3812 2", "key 1C0D 2"}},
        {"right_keys",
         {down(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL), up(SDL_SCANCODE_RCTRL, SDLK_RCTRL),
          down(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT), up(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT)},
         {"key 1D11 1", "key 1D11 3", "key 3610 0", "key 3610 2"}},
        {"no_key_beyond_the_tables",
         {down(SDL_SCANCODE_F13, SDLK_F13), down(static_cast<SDL_Scancode>(512), 0), down(SDL_SCANCODE_SPACE, SDLK_SPACE)},
         {}},
    };
    // A lambda without captures can only reach a variable of static storage, which is why the
    // counter is static. It is never reset, so each row compares it with its own starting value.
    static int popups = 0;
    DCPresentationDevice counting = SDLServicesDevice();
    // Starting from a copy of the SDL device leaves its other services as they are; only the popup
    // call is replaced by the counter.
    counting.openMenuPopup = [] { ++popups; };
    const DCPresentationDevice previous = RegisterDCPresentationDevice(counting);
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        const int popupsBefore = popups;
        for (const SDL_Event& event : sequence.events)
            hand(event);
        // A failed expectation does not leave the function, so the remaining rows still run and
        // the previous device is registered again at the end.
        EXPECT_EQ(requests(), sequence.expected);
        // A modifier left set in the session would make the next row begin with releases that are
        // not in its table.
        EXPECT_EQ(session->getKeymod(), 0) << "every modifier released";
        EXPECT_EQ(popups - popupsBefore, 0);
    }
    // The registration outlives this test, so the former device has to come back.
    RegisterDCPresentationDevice(previous);
}

// Control, Alt and Space open the client's menu of loose windows and send nothing for Space; a
// framed session has no such menu, and the chord goes to the host as Control-Alt-Space.
TEST_P(InputEvents, TheMenuChordOpensTheMenuOfLooseWindowsOnly)
{
    const Uint16 lctrl = KMOD_LCTRL, lalt = KMOD_LALT;
    // Each mod gives the state after the event: the Alt release already lacks Alt but still has
    // Control. The space's text follows its key press, as SDL delivers it, and it is this text
    // that would become key 0020. Opening the menu must therefore swallow the text as well as the
    // key.
    const std::vector<SDL_Event> chord = {
        down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, lctrl), down(SDL_SCANCODE_LALT, SDLK_LALT, lctrl | lalt),
        down(SDL_SCANCODE_SPACE, SDLK_SPACE, lctrl | lalt), text(" "), up(SDL_SCANCODE_SPACE, SDLK_SPACE, lctrl | lalt),
        up(SDL_SCANCODE_LALT, SDLK_LALT, lctrl), up(SDL_SCANCODE_LCTRL, SDLK_LCTRL)};
    // Both modes send the same presses and releases of Control and Alt; they differ only in the
    // two 0020 lines and in the popup count.
    const struct {
        bool loose;
        std::vector<std::string> expected;
        int popups;
    } modes[] = {
        {true, {"key 1D11 0", "key 3812 0", "key 3812 2", "key 1D11 2"}, 1},
        {false, {"key 1D11 0", "key 3812 0", "key 0020 0~", "key 0020 2", "key 3812 2", "key 1D11 2"}, 0},
    };
    static int popups = 0;
    DCPresentationDevice counting = SDLServicesDevice();
    counting.openMenuPopup = [] { ++popups; };
    const DCPresentationDevice previous = RegisterDCPresentationDevice(counting);
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.loose ? "loose windows" : "framed");
        // Both passes use the same session and only switch this flag, so the different outcome can
        // come from nothing else.
        shell.sessions[Session].loose = mode.loose;
        const int popupsBefore = popups;
        for (const SDL_Event& event : chord)
            hand(event);
        EXPECT_EQ(requests(), mode.expected);
        // The count is exact: neither the text nor the release of Space may open the menu a second
        // time.
        EXPECT_EQ(popups - popupsBefore, mode.popups);
    }
    RegisterDCPresentationDevice(previous);
}

TEST_P(InputEvents, PointerMovesButtonsAndWheel)
{
    // The rows depend on their order, because the handler remembers the last pointer position. The
    // second row leaves the pointer at 30 40, so the later clicks there send no move. A wheel
    // request holds the step in the upper 16 bits above 0800: 1 gives 00010800 and -1 gives
    // FFFF0800.
    const std::vector<Sequence> sequences = {
        {"a_move", {motion(10, 20)}, {"pointer 10 20 00000001"}},
        {"a_click_at_a_new_place_moves_first",
         {button(true, SDL_BUTTON_LEFT, 30, 40), button(false, SDL_BUTTON_LEFT, 30, 40)},
         {"pointer 30 40 00000001", "pointer 30 40 00000002", "pointer 30 40 00000004"}},
        {"a_click_at_the_last_place_does_not",
         {button(true, SDL_BUTTON_RIGHT, 30, 40), button(false, SDL_BUTTON_RIGHT, 30, 40),
          button(true, SDL_BUTTON_MIDDLE, 30, 40), button(false, SDL_BUTTON_MIDDLE, 30, 40)},
         {"pointer 30 40 00000008", "pointer 30 40 00000010", "pointer 30 40 00000020", "pointer 30 40 00000040"}},
        {"other_buttons_go_as_a_left_release",
         {button(true, SDL_BUTTON_X1, 30, 40), button(false, SDL_BUTTON_X2, 30, 40)},
         {"pointer 30 40 00000004", "pointer 30 40 00000004"}},
        {"wheel_steps_as_32_bit_words",
         {wheel(1), wheel(-1), wheel(3)},
         {"pointer 0 0 00010800", "pointer 0 0 FFFF0800", "pointer 0 0 00030800"}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        for (const SDL_Event& event : sequence.events)
            hand(event);
        EXPECT_EQ(requests(), sequence.expected);
    }
}

TEST_P(InputEvents, AButtonEndsTheComposition)
{
    // After the click the same "ab" is sent in full again and without any 0008. Had the
    // composition survived the button, there would be no difference to send and the last four
    // lines would be missing. The click is at a new place, so a move precedes the press.
    hand(editing("ab"));
    hand(button(true, SDL_BUTTON_LEFT, 1, 2));
    hand(editing("ab"));
    EXPECT_EQ(requests(), (std::vector<std::string>{"key 1E41 0~", "key 1E41 2", "key 3042 0~", "key 3042 2",
                                                     "pointer 1 2 00000001", "pointer 1 2 00000002", "key 1E41 0~",
                                                     "key 1E41 2", "key 3042 0~", "key 3042 2"}));
}

TEST_P(InputEvents, TheEventSourceFlagAndNoSession)
{
    // The flag must follow codes 1 and 0 and keep its value for others; 7 is handed over while the
    // flag is 1, so that a wrongly cleared flag would show.
    hand(displayComponent(1));
    EXPECT_EQ(session->getEventSource(), 1);
    hand(displayComponent(7));
    EXPECT_EQ(session->getEventSource(), 1) << "other codes are ignored";
    hand(displayComponent(0));
    EXPECT_EQ(session->getEventSource(), 0);

    // Without a current event session every handler returns at once.
    eventSessionId = 0;
    // One event for several kinds of handler. The final code 1 would set the event-source flag if
    // it were handled, which the check for 0 below would reveal.
    for (const SDL_Event& event : {down(SDL_SCANCODE_RETURN, SDLK_RETURN), text("a"), motion(1, 1), wheel(1),
                                   displayComponent(1)})
        hand(event);
    EXPECT_EQ(requests(), std::vector<std::string>{});
    EXPECT_EQ(session->getEventSource(), 0);
    eventSessionId = Session;
}

// A store that records the session's box of what is to be shown at each refresh.
class RecordingStore : public FakeBackingStore {
public:
    // Keeps a reference, so the session must outlive the store's last refresh.
    explicit RecordingStore(SessionData& session) : m_session(session) {}
    int refresh() override
    {
        // The box has to be read before the refresh is over, because the session empties it
        // afterwards and a later look would find nothing.
        boxes.push_back(m_session.getInvalidBox());
        return FakeBackingStore::refresh();
    }
    std::vector<DCRect> boxes;

private:
    SessionData& m_session;
};

// Events name their window by SDL's id and not by pointer, so the window must still exist when the
// handler looks it up.
SDL_Event windowEvent(SDL_Window* window, Uint8 kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.event = kind;
    return event;
}

TEST_P(InputEvents, AnExposedOrShownFramedRootWindowPresentsTheWholeStore)
{
    // SDL reads the hint when the video subsystem starts, so it has to be set before the call
    // below. The dummy driver needs no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* root = SDL_CreateWindow("root", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
    ASSERT_NE(root, nullptr);
    // The right and bottom edges are inclusive: 73 - 10 + 1 = 64 and 67 - 20 + 1 = 48, the size of
    // the root window and of the store.
    shell.sessions[Session].screen = DCRect{10, 20, 73, 67};
    shell.sessions[Session].root = root;
    auto* store = new RecordingStore(*session);
    session->setBackingStore(store);
    store->createBackingStore(64, 48, Session, true);
    // Presents whatever setting up the store left to be shown; the boxes recorded so far are then
    // dropped, so that only refreshes caused by the events below are counted.
    session->ProcessInvalidRect();
    store->boxes.clear();

    // Two of the five window events may refresh the store: the root's expose and the root's show.
    // The other window, the move, and the expose after the session stops being framed must not.
    shell.sessions[Session].framed = true;
    hand(windowEvent(root, SDL_WINDOWEVENT_EXPOSED));
    hand(displayComponent(1));
    hand(windowEvent(root, SDL_WINDOWEVENT_SHOWN));
    hand(displayComponent(0));
    hand(windowEvent(other, SDL_WINDOWEVENT_EXPOSED));
    hand(windowEvent(root, SDL_WINDOWEVENT_MOVED));
    shell.sessions[Session].framed = false;
    hand(windowEvent(root, SDL_WINDOWEVENT_EXPOSED));

    ASSERT_EQ(store->boxes.size(), 2u) << "the root's expose and show, the second inside the event-source frame";
    // The box uses exclusive edges, hence one more than the screen's inclusive ones: right 73 + 1
    // = 74 and bottom 67 + 1 = 68.
    for (const DCRect& box : store->boxes) {
        EXPECT_EQ(box.left, 10);
        EXPECT_EQ(box.top, 20);
        EXPECT_EQ(box.right, 74);
        EXPECT_EQ(box.bottom, 68);
    }
    EXPECT_EQ(session->getInvalidBox().right, 0) << "the box is emptied after the refresh";
    // Presenting again is a local matter; the host is not told of it.
    EXPECT_EQ(requests(), std::vector<std::string>{});
    SDL_DestroyWindow(other);
    SDL_DestroyWindow(root);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Host windows of a loose session, with SDL windows of their own under the dummy driver.
class LooseWindowEvents : public InputEvents {
protected:
    // Runs after the fixture's constructor, so the session already exists when it is made loose. A
    // fatal failure here keeps the test body from running.
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(VL_RegisterUserEventTypes());
        shell.sessions[Session].loose = true;
    }
    void TearDown() override
    {
        // The order matters: the windows go while video is still up, and the flush comes after
        // them so that events queued by their destruction cannot turn up in the next test's
        // pump().
        windows.clear();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The returned pointer is borrowed from the windows list. The list holds unique_ptrs, so it
    // stays valid when further windows are added. The left edge depends on the id, so windows 5
    // and 6 lie at 50 and 60 and, being 8 wide, do not overlap.
    WindowSDL* makeWindow(int id, long style)
    {
        auto window = std::make_unique<WindowSDL>();
        window->init(Session);
        window->setBounds(10 * id, 10, 8, 6);
        window->create(id, nullptr, 77, style, 0);
        windows.push_back(std::move(window));
        return windows.back().get();
    }
    // The events the window's own operations queued, handed over as the main loop would;
    // returns how many focus gains were among them.
    int pump()
    {
        // SDL_PeepEvents does not gather events itself, so this has to come first.
        SDL_PumpEvents();
        SDL_Event event;
        int focusGains = 0;
        // Takes one event at a time until the queue is empty. SDL reports an error as -1, which
        // ends the loop too. Events of other types are removed without being handled.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            if (event.type == static_cast<Uint32>(DisplayComponentEventId))
                EventHandlerSDL::SDLDisplayComponentEvent(event);
            else if (event.type == SDL_WINDOWEVENT)
                EventHandlerSDL::SDLWindowEvent(event);
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                ++focusGains;
        }
        return focusGains;
    }

    std::vector<std::unique_ptr<WindowSDL>> windows;
};

INSTANTIATE_TEST_SUITE_P(Whole, LooseWindowEvents, ::testing::Values(4096));

TEST_P(LooseWindowEvents, FocusAndRestoreOfHostWindowsAsWindowRequests)
{
    // The two windows differ only in the style bit 0x4, and only the one that has it is expected
    // to report a focus gain.
    WindowSDL* focusable = makeWindow(5, 0x4 | 0x8);
    WindowSDL* tooltip = makeWindow(6, 0x8);
    SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 4, 4, SDL_WINDOW_HIDDEN);
    // Making the windows queues events of its own; these are handled and their requests dropped
    // before the first step.
    pump();
    discard();
    SDL_Window* five = focusable->getSDLWindow();
    SDL_Window* six = tooltip->getSDLWindow();
    ASSERT_NE(five, nullptr);
    ASSERT_NE(six, nullptr);

    struct Step {
        const char* name;
        SDL_Window* window;
        Uint8 kind;
        std::vector<std::string> expected;
    };
    // A focus gain makes two requests in a fixed order, a loss makes one. The restored row expects
    // nothing because the host has not minimised the window; the same event is handed over again
    // further down, after setState(1), and then does make a request.
    const std::vector<Step> steps = {
        {"focus_gained", five, SDL_WINDOWEVENT_FOCUS_GAINED, {"window 5 FFF7", "window 5 FFFF"}},
        {"a_window_that_takes_no_focus", six, SDL_WINDOWEVENT_FOCUS_GAINED, {}},
        {"focus_lost", five, SDL_WINDOWEVENT_FOCUS_LOST, {"window 5 FFF8"}},
        {"not_a_host_window", plain, SDL_WINDOWEVENT_FOCUS_GAINED, {}},
        {"restored_while_the_host_has_it_shown", five, SDL_WINDOWEVENT_RESTORED, {}},
        {"moved", five, SDL_WINDOWEVENT_MOVED, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        hand(windowEvent(step.window, step.kind));
        EXPECT_EQ(requests(), step.expected);
    }

    // The host minimised the window; the user brings it back.
    focusable->setState(1);
    pump();
    EXPECT_EQ(requests(), std::vector<std::string>{}) << "the client's own minimising is not reported";
    // The same event as in the table, now with the window minimised by the host, so it counts as
    // the user's doing and is reported.
    hand(windowEvent(five, SDL_WINDOWEVENT_RESTORED));
    EXPECT_EQ(requests(), std::vector<std::string>{"window 5 FFF9"});

    // A window under the pointer that is no host window does not keep the host's focus. (The
    // tooltip-like host window under the pointer is tested under Xvfb: the dummy driver moves no
    // mouse focus.)
    ASSERT_EQ(SDL_GetMouseFocus(), nullptr);
    hand(windowEvent(five, SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(requests(), std::vector<std::string>{"window 5 FFF8"});

    // Inside an event-source frame, and outside loose mode, nothing is reported.
    hand(displayComponent(1));
    // This event alone would give two requests, as the table shows; the open frame has to hold
    // both back.
    hand(windowEvent(five, SDL_WINDOWEVENT_FOCUS_GAINED));
    hand(displayComponent(0));
    shell.sessions[Session].loose = false;
    hand(windowEvent(five, SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(requests(), std::vector<std::string>{});
    SDL_DestroyWindow(plain);
}

// The focus event of a window the host shows and activates arrives inside the event-source
// frame of the activation, as X delivers it; it is pumped like any other event. (A watch sees an
// event before it is queued: the focus goes in just ahead of the frame's closing code 0.)
int pushFocusInsideTheFrame(void* data, SDL_Event* event)
{
    // The pushed focus event passes through this watch as well, but its type does not match, so
    // the push does not repeat itself.
    if (event->type == static_cast<Uint32>(DisplayComponentEventId) && event->user.code == 0) {
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        // The data is the address of the caller's window id, which must stay alive until the watch
        // is removed.
        focus.window.windowID = *static_cast<Uint32*>(data);
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_PushEvent(&focus);
    }
    return 0;
}

TEST_P(LooseWindowEvents, TheHostsOwnActivationSendsNoWindowRequests)
{
    WindowSDL* window = makeWindow(5, 0x4 | 0x8);
    pump();
    discard();
    // SDL_DelEventWatch finds a watch by both its function and its data pointer, so the same
    // variable is used for adding and removing.
    Uint32 id = SDL_GetWindowID(window->getSDLWindow());
    SDL_AddEventWatch(&pushFocusInsideTheFrame, &id);
    window->setVisible(true, false);
    window->activate(true);
    SDL_DelEventWatch(&pushFocusInsideTheFrame, &id);
    // At least one focus gain must really have gone through the handler; otherwise the empty
    // request list below would prove nothing.
    EXPECT_GE(pump(), 1);
    EXPECT_EQ(requests(), std::vector<std::string>{});
    EXPECT_EQ(session->getEventSource(), 0) << "the frame is closed";
}

// The batch's clock: every reading is 30 ms after the one before, so the batch pumps SDL's events
// after each of its requests.
unsigned long long batchClock()
{
    // The tick source is a plain function, so the time is kept in a static. The readings go 30,
    // 60, 90 and so on across calls.
    static unsigned long long now = 0;
    return now += 30;
}

TEST_P(LooseWindowEvents, AWindowShownAndActivatedInsideABatchSendsNoWindowRequests)
{
    // The host's window is made by the display's own kinds, with an SDL window of its own.
    SetDCHeadless(false);
    RegisterSDLPresentationKinds();
    const DCTickFunction previousClock = SetDCTickSource(&batchClock);
    // The fixed tick no longer collects anything from here on, even once it is the tick source
    // again; requests() then takes the whole stream in one piece.
    watchedChannel = nullptr;
    // An id of 0 means that no host window has been seen yet, as SDL gives no window that id.
    struct Watched {
        Uint32 id = 0;
        int focusGains = 0;
    } watched;
    // SDL takes a plain function pointer, so the lambda captures nothing and reaches its state
    // through the data argument.
    const auto watchHostWindows = [](void* data, SDL_Event* event) {
        // The first host window's id, once it exists; its focus arrives inside each frame.
        auto* w = static_cast<Watched*>(data);
        if (event->type == static_cast<Uint32>(DisplayComponentEventId) && event->user.code == 0 && w->id != 0)
            pushFocusInsideTheFrame(&w->id, event);
        // Only the first window that belongs to a WindowSDL is remembered; later ones leave the id
        // alone.
        if (event->type == SDL_WINDOWEVENT && w->id == 0 &&
            WindowSDL::of(SDL_GetWindowFromID(event->window.windowID)) != nullptr)
            w->id = event->window.windowID;
        // The focus event pushed above runs through this same watch, so it is counted here even
        // though the batch takes it from the queue itself.
        if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            ++w->focusGains;
        return 0;
    };
    SDL_AddEventWatch(watchHostWindows, &watched);
    writeShownAndActivatedWindowBatch();
    serve();
    SDL_DelEventWatch(watchHostWindows, &watched);
    // From here the changes made for this test are undone, ahead of the checks.
    SetDCTickSource(previousClock);
    RegisterSDLServices();
    SetDCHeadless(true);
    // This and the next check show that the window and its focus event existed, so that the empty
    // request list has a meaning.
    EXPECT_NE(watched.id, 0u) << "the window was shown";
    EXPECT_GE(watched.focusGains, 1);
    EXPECT_EQ(pump(), 0) << "the batch took the focus event itself";
    EXPECT_EQ(requests(), std::vector<std::string>{});
    EXPECT_EQ(session->getEventSource(), 0);
}

} // namespace
