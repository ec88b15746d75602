// The connection dialog under SDL's offscreen driver, with the last-address file's bytes as the
// oracle: the test is the main thread, a second thread waits in waitForDlg as the session
// thread does.

#include "clwdll/MAC/ConnectionMACSDL.h"
#include "clwdll/MAC/VLTextView.h"

#include "platform/pasteboard/Pasteboard.h"
#include "tests/clwdll/MAC/support/DialogFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Events.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/support/SyntheticEvents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using synthetic::press;

// Drives the connection dialog with synthetic keys and clicks and compares what it does with the
// bytes of the last-address file. A case prepares that file, lets a DialogRun show the dialog,
// calls run.window() before it reads hostEditView or g_connectionDlg_nativeWindow, sends events
// from the main thread, and takes the outcome from run.finish(). The helpers look the window up
// through the global on each call, so they work only while a dialog is open; the global is null
// again once the dialog has ended.
class ConnectionDialog : public DialogFixture {
protected:
    // The address that init reads from the file as it stands.
    std::string prefilled()
    {
        ConnectionMACSDL dialog;
        // argv needs writable, null-terminated characters, so the program name is copied into a
        // local string that outlives init.
        std::string argument = program;
        char* argv[] = {argument.data(), nullptr};
        dialog.init(argv, 1);
        // The result becomes a std::string here, while the dialog that holds the characters is
        // still alive.
        return dialog.getServerAddress();
    }
    static Uint32 id() { return g_connectionDlg_nativeWindow->id(); }
    // Clicks a button of the dialog at its place from the top left.
    static void clickButton(char const* identifier)
    {
        // Any identifier but CANCEL takes the CONNECT place; the identifier check below catches a
        // wrong name or a moved button before the click.
        SDL_Point const at = std::string(identifier) == "CANCEL" ? SDL_Point{75, 70} : SDL_Point{235, 70};
        auto* button = dynamic_cast<ui::Button*>(g_connectionDlg_nativeWindow->viewAt(at));
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button->identifier(), identifier);
        synthetic::click(id(), at.x, at.y);
    }
    static void typeText(std::string const& text)
    {
        // SDL's text input event holds 32 bytes with its terminator, so the text goes in pieces of
        // 16. The cut is by bytes and could split a multi-byte character, so only ASCII is typed;
        // longer or accented text is pasted.
        for (std::size_t at = 0; at < text.size(); at += 16)
            synthetic::type(id(), text.substr(at, 16));
    }
};

TEST_F(ConnectionDialog, TheLastAddressFilePreFillsTheField)
{
    std::string const euro = "\xE2\x82\xAC";
    // The pre-fill keeps at most 127 bytes of the first line and only whole characters. With 126
    // bytes before it, the three-byte euro sign would end at byte 129 and is dropped, leaving 126;
    // with 124 before it, it ends at exactly 127 and stays.
    struct Case {
        char const* what;
        std::optional<std::string> file;
        std::string address;
    } const cases[] = {
        {"no file", std::nullopt, ""},
        {"empty file", "", ""},
        {"200 bytes without a line feed", std::string(200, 'a'), std::string(127, 'a')},
        {"two lines", "h1\nh2", "h1"},
        {"a line feed as the 128th byte", std::string(127, 'b') + "\nc", std::string(127, 'b')},
        {"a character across byte 127", std::string(126, 'c') + euro + "zz", std::string(126, 'c')},
        {"a character that ends at byte 127", std::string(124, 'd') + euro + "zz", std::string(124, 'd') + euro},
    };
    for (auto const& c : cases) {
        // Each case starts without a file, so that the nullopt case does not see the bytes of an
        // earlier one.
        removeLastServer();
        if (c.file)
            writeLastServer(*c.file);
        EXPECT_EQ(prefilled(), c.address) << c.what;
    }

    // The same limit again, now in the field of a shown dialog.
    writeLastServer(std::string(200, 'a'));
    ConnectionMACSDL dialog;
    DialogRun run(dialog, {program});
    run.window();
    ASSERT_NE(hostEditView, nullptr);
    EXPECT_EQ(hostEditView->text(), std::string(127, 'a'));
    // The field has the focus from the start, which is why the cases type without clicking it
    // first.
    EXPECT_EQ(g_connectionDlg_nativeWindow->firstResponder(), hostEditView);
    // Escape cancels as the Cancel button does.
    press(id(), SDLK_ESCAPE);
    // The window is gone as soon as the key is handled, before finish() is called.
    EXPECT_EQ(g_connectionDlg_nativeWindow, nullptr);
    EXPECT_FALSE(run.finish());
}

TEST_F(ConnectionDialog, ReturnAndEnterConnectWithTheTrimmedAddress)
{
    for (SDL_Keycode const key : {SDLK_RETURN, SDLK_KP_ENTER}) {
        removeLastServer();
        ConnectionMACSDL dialog;
        DialogRun run(dialog, {program, "-nc"});
        ui::Window& window = run.window();
        EXPECT_EQ(window.title(), "Connect to Host");
        auto* label = dynamic_cast<ui::Label*>(window.viewAt(SDL_Point{25, 30}));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "Host address:");
        // Two blanks before and one after: both the returned address and the file must lose them.
        typeText("  10.0.0.5 ");
        press(id(), key);
        EXPECT_TRUE(run.finish());
        EXPECT_FALSE(run.quitPushed());
        EXPECT_STREQ(dialog.getServerAddress(), "10.0.0.5");
        EXPECT_EQ(lastServer(), "10.0.0.5");
        EXPECT_EQ(g_connectionDlg_nativeWindow, nullptr);
    }
}

TEST_F(ConnectionDialog, CancelAndTheCloseBoxWriteNothingOnEveryShowing)
{
    writeLastServer("old-host");
    ConnectionMACSDL dialog;
    // One dialog object is shown four times: Cancel ends showings 0 and 2, the close box 1 and 3.
    // Text typed in one showing must not turn up in the next, so the field offers old-host each
    // time.
    for (int showing = 0; showing < 4; ++showing) {
        DialogRun run(dialog, {program});
        run.window();
        EXPECT_EQ(hostEditView->text(), "old-host") << showing;
        typeText("new-host");
        if (showing % 2 == 0)
            clickButton("CANCEL");
        else
            ui::handleEvent(synthetic::windowEvent(id(), SDL_WINDOWEVENT_CLOSE));
        EXPECT_FALSE(run.finish()) << showing;
        EXPECT_TRUE(run.quitPushed()) << showing;
        // A cancelled showing leaves the address empty, even though the field was pre-filled.
        EXPECT_STREQ(dialog.getServerAddress(), "") << showing;
        EXPECT_EQ(lastServer(), "old-host") << showing;
    }
}

TEST_F(ConnectionDialog, ANewShowingOffersTheAddressOfTheLastConnect)
{
    ConnectionMACSDL dialog;
    {
        // The inner scope ends the first run before the second one starts on the same dialog
        // object.
        DialogRun run(dialog, {program});
        run.window();
        typeText("host-a");
        clickButton("CONNECT");
        EXPECT_TRUE(run.finish());
    }
    DialogRun again(dialog, {program});
    again.window();
    EXPECT_EQ(hostEditView->text(), "host-a");
    // Nothing is typed this time: the pre-filled address alone is enough to connect.
    press(id(), SDLK_RETURN);
    EXPECT_TRUE(again.finish());
    EXPECT_EQ(lastServer(), "host-a");
}

TEST_F(ConnectionDialog, TheFieldTakesOnlyTheDialogsKeys)
{
    writeLastServer("abc");
    ConnectionMACSDL dialog;
    DialogRun run(dialog, {program});
    run.window();
    Pasteboard::general().writeString("clipboard");

    press(id(), SDLK_x, KMOD_LCTRL);  // nothing selected: nothing cut
    EXPECT_EQ(hostEditView->text(), "abc");
    EXPECT_EQ(Pasteboard::general().readString(), "clipboard");

    // The cursor starts behind "abc" and these keys must change nothing. Left then puts it before
    // "c" and Backspace removes "b", giving "ac"; had Home moved the cursor, Backspace would have
    // found nothing to remove.
    for (SDL_Keycode const dropped : {SDLK_DELETE, SDLK_HOME, SDLK_a})
        press(id(), dropped);
    press(id(), SDLK_LEFT);
    press(id(), SDLK_BACKSPACE);
    EXPECT_EQ(hostEditView->text(), "ac");
    press(id(), SDLK_UP, KMOD_LSHIFT);  // selects "a"
    press(id(), SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(hostEditView->text(), "c");
    EXPECT_EQ(Pasteboard::general().readString(), "a");
    // The cut left the cursor before "c". The paste drops the tab, carriage return and line feeds,
    // so "xy" goes in there and gives "xyc", with the cursor behind "y" for the selection below.
    Pasteboard::general().writeString("\tx\r\ny\n");
    press(id(), SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(hostEditView->text(), "xyc");
    press(id(), SDLK_DOWN, KMOD_LSHIFT);
    press(id(), SDLK_c, KMOD_RCTRL);
    EXPECT_EQ(Pasteboard::general().readString(), "c");

    press(id(), SDLK_TAB);  // gives up the focus: typed text goes nowhere
    EXPECT_EQ(g_connectionDlg_nativeWindow->firstResponder(), nullptr);
    typeText("zz");
    EXPECT_EQ(hostEditView->text(), "xyc");
    clickButton("CONNECT");
    EXPECT_TRUE(run.finish());
    EXPECT_EQ(lastServer(), "xyc");
}

TEST_F(ConnectionDialog, WithoutHomeNoFileIsReadOrWritten)
{
    // Written while HOME is still set; the file must neither fill the field nor be overwritten
    // later.
    writeLastServer("kept");
    // Declared before the dialog and the run, so it is destroyed after them and covers their whole
    // life.
    ScopedEnvironment noHome("HOME", nullptr);
    ConnectionMACSDL dialog;
    DialogRun run(dialog, {program});
    run.window();
    EXPECT_EQ(hostEditView->text(), "");
    typeText("elsewhere");
    press(id(), SDLK_RETURN);
    EXPECT_TRUE(run.finish());
    EXPECT_STREQ(dialog.getServerAddress(), "elsewhere");
    EXPECT_STREQ(dialog.getProfilePath(), "");
    EXPECT_EQ(lastServer(), "kept");
}

TEST_F(ConnectionDialog, LongAddressesKeepTheirFirst511BytesOfWholeCharacters)
{
    std::string const e = "\xC3\xA9";
    // The limit is 511 bytes of whole characters, counted after trimming. The two-byte letter
    // after 510 bytes would end at 512 and is dropped. Cutting the blank-padded text before
    // trimming would leave only 509 letters instead of 511.
    struct Case {
        char const* what;
        std::string typed;
        std::string kept;
    } const cases[] = {
        {"600 bytes", std::string(600, 'h'), std::string(511, 'h')},
        {"511 bytes", std::string(511, 'i'), std::string(511, 'i')},
        {"a character across byte 511", std::string(510, 'j') + e + "k", std::string(510, 'j')},
        {"blanks trimmed before the cut", "  " + std::string(511, 'l') + "  ", std::string(511, 'l')},
    };
    for (auto const& c : cases) {
        removeLastServer();
        ConnectionMACSDL dialog;
        DialogRun run(dialog, {program});
        run.window();
        // Pasting brings the whole text in with one key press.
        Pasteboard::general().writeString(c.typed);
        press(id(), SDLK_v, KMOD_LCTRL);
        press(id(), SDLK_RETURN);
        EXPECT_TRUE(run.finish()) << c.what;
        EXPECT_EQ(std::string(dialog.getServerAddress()), c.kept) << c.what;
        EXPECT_EQ(lastServer(), c.kept) << c.what;
    }
}

} // namespace
