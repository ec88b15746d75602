/*
 * Feeds made-up SDL events to windows and checks the clicks, text, focus, pasteboard contents,
 * redraw counts and pixels that follow. Many tests start from a dialog fixture that shows its
 * window and collects the identifiers of clicked buttons; the popup tests lay a second window over
 * it. Events are addressed by window id, and the result of ui::handleEvent tells whether the
 * toolkit consumed them, even where no control reacted. SDL's text input and the pasteboard are
 * shared by the process, so the tests that check them set a known state first.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Events.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include "platform/pasteboard/Pasteboard.h"
#include "tests/platform/ui/support/SyntheticEvents.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using synthetic::click;
using synthetic::press;
using synthetic::type;

// A 400 x 100 window laid out as the connection dialog is: two buttons, a field, a label.
struct DialogLike {
    // Must stay the first member: the references below are initialised in declaration order,
    // through window->add.
    std::shared_ptr<ui::Window> window = ui::Window::create("Test", 400, 100, true);
    ui::Button& cancel = window->add<ui::Button>(ui::Frame{70, 10, 100, 25}, "CANCEL", "Cancel");
    ui::Button& connect = window->add<ui::Button>(ui::Frame{230, 10, 100, 25}, "CONNECT", "Connect");
    ui::TextField& field = window->add<ui::TextField>(ui::Frame{130, 57, 250, 20});
    ui::Label& label = window->add<ui::Label>(ui::Frame{20, 50, 100, 27}, "Host:");
    std::vector<std::string> clicked;

    DialogLike()
    {
        // The actions capture this, so a fixture must stay where it was built and not be copied or
        // moved.
        for (ui::Button* button : {&cancel, &connect})
            button->setAction([this](ui::Button& sender) { clicked.push_back(sender.identifier()); });
        window->show();
    }
    Uint32 id() const { return window->id(); }
};

// Gives one pixel of the window's surface as 0xRRGGBB; SDL_GetRGB hides the surface's channel
// order. The pitch is in bytes and the index counts four-byte pixels, hence the division: with a
// pitch of 1600, the pixel 5, 5 is at 5 * 1600 / 4 + 5 = 2005.
Uint32 pixel(ui::Window& window, int x, int y)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window.sdlWindow());
    Uint8 r, g, b;
    SDL_GetRGB(static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x], surface->format, &r, &g, &b);
    return (Uint32{r} << 16) | (Uint32{g} << 8) | b;
}

TEST(Window, ClicksReachTheButtonUnderTheConvertedFrame)
{
    DialogLike dialog;
    // CONNECT's frame 230, 10, 100, 25 is 230, 65 from the top left.
    EXPECT_TRUE(click(dialog.id(), 231, 66));
    // The button's last pixel: 230 + 100 - 1 = 329 and 65 + 25 - 1 = 89.
    EXPECT_TRUE(click(dialog.id(), 329, 89));
    EXPECT_TRUE(click(dialog.id(), 100, 70));
    // Just outside CONNECT (above it, and right of it): nothing.
    EXPECT_TRUE(click(dialog.id(), 231, 64));
    // One past the last column, 329. The click still returns true, because the event belongs to
    // this window although it hits no control.
    EXPECT_TRUE(click(dialog.id(), 330, 70));
    EXPECT_EQ(dialog.clicked, (std::vector<std::string>{"CONNECT", "CONNECT", "CANCEL"}));
}

TEST(Window, APressThatLeavesTheButtonOrADisabledButtonDoesNothing)
{
    DialogLike dialog;
    // The press lands on CONNECT, but the pointer is dragged off before the release, so no click
    // results.
    ui::handleEvent(synthetic::mouseButton(dialog.id(), SDL_MOUSEBUTTONDOWN, 240, 70));
    ui::handleEvent(synthetic::mouseMotion(dialog.id(), 10, 10, true));
    ui::handleEvent(synthetic::mouseButton(dialog.id(), SDL_MOUSEBUTTONUP, 10, 10));
    dialog.connect.setEnabled(false);
    click(dialog.id(), 240, 70);
    // Being disabled blocks a click made from code as well as one made with the mouse.
    dialog.connect.performClick();
    EXPECT_TRUE(dialog.clicked.empty());
}

TEST(Window, KeysAndTypedTextGoToTheFirstResponder)
{
    DialogLike dialog;
    EXPECT_TRUE(type(dialog.id(), "ignored"));  // no first responder yet
    click(dialog.id(), 200, 30);                // into the field
    ASSERT_EQ(dialog.window->firstResponder(), &dialog.field);
    // The caret ends at 5; two steps left put it at 3, and the backspace takes the second "o",
    // leaving "host" with the caret at 2.
    type(dialog.id(), "hoost");
    press(dialog.id(), SDLK_LEFT);
    press(dialog.id(), SDLK_LEFT);
    press(dialog.id(), SDLK_BACKSPACE);
    // One character in two UTF-8 bytes; the caret must move past both, or the selection below
    // would split it.
    type(dialog.id(), "\xC3\xA9");
    EXPECT_EQ(dialog.field.text(), "ho\xC3\xA9st");
    // Shift extends the selection from the caret, now behind the new character, back to the start.
    press(dialog.id(), SDLK_HOME, KMOD_LSHIFT);
    EXPECT_EQ(dialog.field.editor().selectedText(), "ho\xC3\xA9");
    // A click on a button leaves the field first responder.
    click(dialog.id(), 100, 70);
    EXPECT_EQ(dialog.window->firstResponder(), &dialog.field);
}

TEST(Window, TheFieldLeavesTextInputAsItFoundIt)
{
    // Both starting states are tried: a field that simply switched text input off on losing the
    // focus would pass only the second.
    for (bool const wasOn : {true, false}) {
        if (wasOn)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
        // Built after the state is set, so that the field finds that state when it gets the focus.
        DialogLike dialog;
        dialog.window->makeFirstResponder(&dialog.field);
        EXPECT_TRUE(SDL_IsTextInputActive());
        dialog.window->makeFirstResponder(nullptr);
        EXPECT_EQ(SDL_IsTextInputActive() == SDL_TRUE, wasOn);
        dialog.window->makeFirstResponder(&dialog.field);
        dialog.window->close();
        EXPECT_EQ(SDL_IsTextInputActive() == SDL_TRUE, wasOn) << "closing gives the focus up";
    }
    // The last pass leaves text input off, and the state outlives this test, so it is switched on
    // again.
    SDL_StartTextInput();
}

TEST(Window, CopyCutAndPasteGoThroughThePasteboard)
{
    DialogLike dialog;
    dialog.window->makeFirstResponder(&dialog.field);
    // A marker: if cutting an empty selection wrote to the pasteboard, this text would be gone.
    Pasteboard::general().writeString("before");
    dialog.field.setText("alpha beta");
    press(dialog.id(), SDLK_x, KMOD_LCTRL);  // empty selection: nothing happens
    EXPECT_EQ(dialog.field.text(), "alpha beta");
    EXPECT_EQ(Pasteboard::general().readString(), "before");
    dialog.field.select(0, 5);
    press(dialog.id(), SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(Pasteboard::general().readString(), "alpha");
    dialog.field.select(5, 10);
    // The right Ctrl key here and the left one elsewhere show that either works.
    press(dialog.id(), SDLK_x, KMOD_RCTRL);
    EXPECT_EQ(dialog.field.text(), "alpha");
    EXPECT_EQ(Pasteboard::general().readString(), " beta");
    // Pasting drops the line breaks, leading and trailing ones too, and inserts the rest at the
    // caret, which the cut left behind "alpha".
    Pasteboard::general().writeString("\r\nhost1\r\nhost2\n");
    press(dialog.id(), SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(dialog.field.text(), "alphahost1host2");
}

TEST(Window, NothingIsRedrawnWithoutAChange)
{
    DialogLike dialog;
    // Gets the first drawing done before the baseline count is read.
    ui::handleEvent(synthetic::windowEvent(dialog.id(), SDL_WINDOWEVENT_SHOWN));
    unsigned const drawn = dialog.window->displayCount();
    EXPECT_GE(drawn, 1u);
    dialog.connect.setEnabled(false);
    // An unrelated event after the change gives the window its chance to draw; the count must rise
    // by exactly one.
    ui::handleEvent(synthetic::mouseMotion(dialog.id(), 5, 5, false));
    EXPECT_EQ(dialog.window->displayCount(), drawn + 1) << "a change is drawn once";

    // None of these changes what the window shows.
    click(dialog.id(), 240, 70);  // disabled
    click(dialog.id(), 5, 5);     // the background
    ui::handleEvent(synthetic::mouseMotion(dialog.id(), 50, 50, false));
    dialog.label.setText("Host:");
    dialog.connect.setTitle("Connect");
    dialog.connect.setEnabled(false);
    type(dialog.id(), "x");  // no first responder
    dialog.window->makeFirstResponder(&dialog.field);
    ui::handleEvent(synthetic::mouseMotion(dialog.id(), 5, 5, false));
    // A new baseline, read after the focus has moved and another event was handled, so that
    // drawing the focus is not blamed on the keys below.
    unsigned const focused = dialog.window->displayCount();
    press(dialog.id(), SDLK_BACKSPACE);  // at 0
    press(dialog.id(), SDLK_LEFT);
    press(dialog.id(), SDLK_F5);
    // A carriage return arriving as typed text adds nothing to the field, so there is nothing to
    // draw.
    type(dialog.id(), "\r");
    EXPECT_EQ(dialog.window->displayCount(), focused);

    type(dialog.id(), "a");
    EXPECT_EQ(dialog.window->displayCount(), focused + 1);
}

TEST(Window, TheCloseBoxClosesAClosableWindowAndLaterEventsAreDropped)
{
    DialogLike dialog;
    int closes = 0;
    dialog.window->setCloseHandler([&] { ++closes; });
    // Kept from before the close, because the later events must still carry the id of the window
    // that is gone.
    Uint32 const id = dialog.id();
    EXPECT_TRUE(ui::handleEvent(synthetic::windowEvent(id, SDL_WINDOWEVENT_CLOSE)));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(dialog.window->isOpen());
    // Events still queued for the closed window are consumed and go nowhere.
    EXPECT_TRUE(click(id, 240, 70));
    EXPECT_TRUE(ui::handleEvent(synthetic::windowEvent(id, SDL_WINDOWEVENT_CLOSE)));
    // Neither a second close event nor close() on a window already closed may run the handler
    // again.
    dialog.window->close();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(dialog.clicked.empty());
}

TEST(Window, AWindowThatIsNotClosableIgnoresItsCloseBox)
{
    auto window = ui::Window::create("Box", 400, 130, false);
    bool closed = false;
    window->setCloseHandler([&] { closed = true; });
    window->show();
    // The event is consumed although it has no effect, so the caller does not act on it either.
    EXPECT_TRUE(ui::handleEvent(synthetic::windowEvent(window->id(), SDL_WINDOWEVENT_CLOSE)));
    EXPECT_TRUE(window->isOpen());
    // The flag given to create() governs the close box only; the program can still close the
    // window, and the handler then runs.
    window->close();
    EXPECT_TRUE(closed);
}

TEST(Window, EventsOfOtherWindowsAreLeftToTheCaller)
{
    // Made with SDL directly, so the toolkit does not know its id and must return false for its
    // events.
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 50, 50, SDL_WINDOW_HIDDEN);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(click(SDL_GetWindowID(other), 10, 10));
    SDL_Event quit{};
    // A quit event belongs to no window, so it too is left to the caller.
    quit.type = SDL_QUIT;
    EXPECT_FALSE(ui::handleEvent(quit));
    SDL_DestroyWindow(other);
}

TEST(Window, AButtonMayLetGoOfItsWindowFromItsAction)
{
    auto window = ui::Window::create("Test", 400, 100, true);
    ui::Button& button = window->add<ui::Button>(ui::Frame{230, 10, 100, 25}, "CONNECT", "Connect");
    bool closed = false;
    window->setCloseHandler([&] { closed = true; });
    // Drops the test's only owning pointer while the click is still being delivered, so the
    // delivery must not touch a destroyed window or button afterwards.
    button.setAction([&](ui::Button&) { window.reset(); });
    // A weak pointer observes the window without keeping it alive; a shared one would defeat the
    // test.
    std::weak_ptr<ui::Window> watched = window;
    window->show();
    Uint32 const id = window->id();
    EXPECT_TRUE(click(id, 240, 70));
    // Whatever kept the window alive during the delivery must have let go by the time click()
    // returns.
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(closed) << "dropping a window is not closing it";
    EXPECT_TRUE(click(id, 240, 70));
}

TEST(Window, DrawsEachControlInsideItsConvertedFrame)
{
    ScratchDirectory scratch;
    std::string const bmp = scratch.path("red.bmp");
    // The picture is 7 x 5 and its frame 35 x 35, so it fills the frame only if it is stretched by
    // 5 across and by 7 down. The BMP3 prefix makes ImageMagick write a version 3 bitmap.
    toolOutput({"convert", "-size", "7x5", "xc:#ff0000", "BMP3:" + bmp});
    DialogLike dialog;
    auto& image = dialog.window->add<ui::Image>(ui::Frame{0, 0, 35, 35}, bmp);
    // Without text, the label is a plain rectangle of its background colour, which gives exact
    // pixels to check.
    auto& solid = dialog.window->add<ui::Label>(ui::Frame{200, 80, 20, 20}, "");
    solid.setBackground(ui::Colour{0, 0, 255});
    ASSERT_TRUE(image.hasPicture());
    // The image and the solid label were added after the fixture had shown the window, so they
    // must be drawn before pixels are read.
    dialog.window->displayIfNeeded();
    ui::Window& w = *dialog.window;
    EXPECT_EQ(pixel(w, 5, 5), 0xECECECu) << "background";
    EXPECT_EQ(pixel(w, 0, 65), 0xFF0000u) << "image scaled into 0, 65, 35, 35";
    // The last pixel of the image's frame; the next check is one column further right and must
    // find the background.
    EXPECT_EQ(pixel(w, 34, 99), 0xFF0000u);
    EXPECT_EQ(pixel(w, 35, 99), 0xECECECu);
    EXPECT_EQ(pixel(w, 200, 0), 0x0000FFu) << "solid label at 200, 0";
    // The label's top is 100 - 80 - 20 = 0, so its last pixel is 219, 19.
    EXPECT_EQ(pixel(w, 219, 19), 0x0000FFu);
    EXPECT_EQ(pixel(w, 230, 65), 0xA0A0A0u) << "CONNECT's border";
    EXPECT_EQ(pixel(w, 231, 66), 0xFAFAFAu) << "CONNECT's face";
    EXPECT_EQ(pixel(w, 131, 24), 0xFFFFFFu) << "the field's inside";
    // The field starts at x 130, so this is the last background column before its edge.
    EXPECT_EQ(pixel(w, 129, 24), 0xECECECu);
}

} // namespace

namespace {

using synthetic::key;
using synthetic::mouseButton;
using synthetic::mouseMotion;
using synthetic::windowEvent;

// A shown popup over a dialog-like window, and what cancelled it.
struct PopupOverADialog {
    // Declared before the popup and so destroyed after it.
    DialogLike dialog;
    std::shared_ptr<ui::Window> popup = ui::Window::createPopup(500, 300, 120, 60);
    int cancels = 0;

    PopupOverADialog()
    {
        popup->setCancelHandler([this] {
            // Counted before hiding, so a second call caused by the hiding itself would show up as
            // a count of 2.
            ++cancels;
            popup->hide();
        });
        popup->setCancelKeys([](SDL_Keysym const& key) { return key.sym == SDLK_F10; });
        popup->show();
        // A popup takes a loss of focus as a cancel only after it has gained the focus in the same
        // showing, so the gain is sent here.
        ui::handleEvent(windowEvent(popup->id(), SDL_WINDOWEVENT_FOCUS_GAINED));
    }
};

// Every way out of a popup that chooses nothing cancels it, and the release of the key or button
// that did it is dropped wherever SDL sends it, so the dialog hears nothing of it.
TEST(Window, APopupIsCancelledByEscapeItsKeysAPressOutsideAndTheLossOfTheFocus)
{
    // One way of cancelling, split in two so that the test can look at the popup between the press
    // and its release.
    struct Way {
        char const* name;
        std::function<void(PopupOverADialog&)> in;   // cancels the popup
        std::function<SDL_Event(PopupOverADialog&)> release;  // to the dialog, which has the focus again
    };
    std::vector<Way> const ways = {
        {"Escape", [](PopupOverADialog& p) { ui::handleEvent(key(p.popup->id(), SDL_KEYDOWN, SDLK_ESCAPE)); },
         [](PopupOverADialog& p) { return key(p.dialog.id(), SDL_KEYUP, SDLK_ESCAPE); }},
        {"its own key", [](PopupOverADialog& p) { ui::handleEvent(key(p.popup->id(), SDL_KEYDOWN, SDLK_F10)); },
         [](PopupOverADialog& p) { return key(p.dialog.id(), SDL_KEYUP, SDLK_F10); }},
        {"a press outside it",
         [](PopupOverADialog& p) {
             // Mouse positions are relative to the window named in the event, so negative ones lie
             // above and left of the popup.
             ui::handleEvent(mouseButton(p.popup->id(), SDL_MOUSEBUTTONDOWN, -300, -200));
         },
         [](PopupOverADialog& p) { return mouseButton(p.dialog.id(), SDL_MOUSEBUTTONUP, 240, 70); }},
        {"a press on another window",
         [](PopupOverADialog& p) {
             EXPECT_TRUE(ui::handleEvent(mouseMotion(p.dialog.id(), 240, 70, false))) << "the popup's";
             // CONNECT lies under this point, so a press that leaked through to the dialog would
             // show in its clicked list.
             EXPECT_TRUE(ui::handleEvent(mouseButton(p.dialog.id(), SDL_MOUSEBUTTONDOWN, 240, 70)));
         },
         [](PopupOverADialog& p) { return mouseButton(p.dialog.id(), SDL_MOUSEBUTTONUP, 240, 70); }},
    };
    for (Way const& way : ways) {
        SCOPED_TRACE(way.name);
        // A new pair for each way, so that the counts and the list of clicks start empty.
        PopupOverADialog p;
        way.in(p);
        EXPECT_EQ(p.cancels, 1);
        EXPECT_FALSE(p.popup->isShown());
        EXPECT_TRUE(ui::handleEvent(way.release(p))) << "the release is dropped";
        EXPECT_EQ(p.dialog.clicked, std::vector<std::string>{}) << "the dialog's button heard nothing";
        // Only the one release is swallowed; a popup that went on dropping events would leave the
        // dialog deaf.
        EXPECT_TRUE(click(p.dialog.id(), 240, 70)) << "the next click is the dialog's again";
        EXPECT_EQ(p.dialog.clicked, std::vector<std::string>{"CONNECT"});
    }

    EXPECT_FALSE(ui::Window::createPopup(0, 0, 10, 10)->isShown()) << "a popup shows only when shown";

    PopupOverADialog lost;
    ui::handleEvent(windowEvent(lost.popup->id(), SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(lost.cancels, 1) << "the loss of the focus";

    PopupOverADialog late;
    // The fixture's gain belonged to the first showing. After hiding and showing again no gain has
    // come, so the loss below must not cancel the popup.
    late.popup->hide();
    late.popup->show();
    ui::handleEvent(windowEvent(late.popup->id(), SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(late.cancels, 0) << "a loss before this showing's gain is the last showing's";
}

// The release of a key that went down elsewhere (a modifier of the popup's opening chord) is left
// to the program; one that went down in the popup is the popup's.
TEST(Window, APopupLeavesTheReleaseOfAKeyPressedElsewhere)
{
    PopupOverADialog p;
    // No press of this key reached the popup, so its release is not consumed.
    EXPECT_FALSE(ui::handleEvent(key(p.popup->id(), SDL_KEYUP, SDLK_LCTRL)));
    // An ordinary key does not cancel the popup, but both its press and its release are consumed.
    EXPECT_TRUE(ui::handleEvent(key(p.popup->id(), SDL_KEYDOWN, SDLK_a)));
    EXPECT_TRUE(ui::handleEvent(key(p.popup->id(), SDL_KEYUP, SDLK_a)));
    EXPECT_EQ(p.cancels, 0);
}

// Escape in a window with a cancel handler calls it, whatever has the focus; without one the key
// goes to the first responder as before.
TEST(Window, EscapeCallsTheCancelHandler)
{
    DialogLike dialog;
    dialog.window->makeFirstResponder(&dialog.field);
    // Without a cancel handler Escape is still consumed, but it presses no button.
    EXPECT_TRUE(press(dialog.id(), SDLK_ESCAPE));
    EXPECT_EQ(dialog.clicked, std::vector<std::string>{});
    dialog.window->setCancelHandler([&] { dialog.cancel.performClick(); });
    EXPECT_TRUE(press(dialog.id(), SDLK_ESCAPE));
    // The handler must run without a first responder too, which accounts for the second "CANCEL"
    // below.
    dialog.window->makeFirstResponder(nullptr);
    EXPECT_TRUE(press(dialog.id(), SDLK_ESCAPE));
    EXPECT_EQ(dialog.clicked, (std::vector<std::string>{"CANCEL", "CANCEL"}));
}

} // namespace
