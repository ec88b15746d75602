// The connection dialog and the reconnect box on a real X display: screenshots compared with
// the places of their controls (saved in the build tree), and the dialog driven by xdotool with
// the last-address file's bytes as the oracle.

#include "clwdll/MAC/CertificateDlgMacSDL.h"
#include "clwdll/MAC/ConnectionMACSDL.h"
#include "clwdll/MAC/ReconnectMessageBox.h"
#include "clwdll/MAC/VLTextView.h"

#include "platform/process/ChildProcess.h"
#include "platform/ui/Events.h"
#include "platform/ui/Table.h"
#include "platform/ui/Window.h"
#include "tests/clwdll/MAC/support/DialogFixture.h"
#include "tests/platform/ui/screen/support/Screenshot.h"
#include "tests/platform/ui/support/EventPolling.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// Colours are 0xRRGGBB, the form in which a Screenshot gives its pixels; the checks of places and
// edges below rest on these values.
constexpr std::uint32_t background = 0xECECEC;
constexpr std::uint32_t border = 0xA0A0A0;
constexpr std::uint32_t focusRing = 0x5A96E6;

std::vector<std::string> xdotool(std::vector<std::string> arguments)
{
    // The vector is the function's own copy, so the caller's list stays without the program name.
    arguments.insert(arguments.begin(), "xdotool");
    return arguments;
}

// Starts xdotool and handles the dialog's events until it has ended.
void drive(DialogRun& run, std::vector<std::string> const& arguments, std::function<bool()> const& done)
{
    // xdotool runs beside the event loop: the input it sends must be handled here for done() to
    // come true, so the tool is waited for only afterwards. done() must be false at the start, or
    // the loop ends before it has handled an event. The loop gives up after ten seconds.
    ChildProcess tool;
    ASSERT_TRUE(tool.start(xdotool(arguments)));
    EXPECT_TRUE(run.handleEventsUntil(done));
    EXPECT_EQ(ChildProcess::exitCode(tool.wait()), 0);
}

std::vector<std::string> clickAt(SDL_Rect const& window, SDL_Rect const& control)
{
    // The point is the window's corner plus the control's centre: a control {70, 65, 100, 25} in a
    // window at 312,334 is clicked at 432,411. --sync holds the click back until the pointer has
    // moved.
    return {"mousemove", "--sync", std::to_string(window.x + control.x + control.w / 2),
            std::to_string(window.y + control.y + control.h / 2), "click", "1"};
}

using ConnectionDialogXvfb = DialogFixture;
using ReconnectBoxXvfb = DialogFixture;
using CertificateViewerXvfb = DialogFixture;

TEST_F(ConnectionDialogXvfb, TypedAddressAndReturnAreStoredAndCancelOnTheNextShowingKeepsThem)
{
    // One dialog object serves both showings. The inner scope ends the first run, and with it the
    // first session thread, before the second run starts on the same object.
    ConnectionMACSDL dialog;
    {
        DialogRun run(dialog, {program});
        ui::Window& window = run.window();
        // SDL takes the keyboard focus a moment after the X server gives it.
        EXPECT_TRUE(run.handleEventsUntil([&] { return SDL_GetKeyboardFocus() == window.sdlWindow(); }));
        settle();
        SDL_Rect const area = screenArea(window.sdlWindow());
        Screenshot const shot = Screenshot::take(area, screenshotPath("connection-dialog.png"));
        // Frames count y from the bottom of the window, whose height is the second argument:
        // Cancel's {70, 10, 100, 25} in 100 gets y = 100 - 10 - 25 = 65 from the top.
        SDL_Rect const cancel = ui::toWindowRect({70, 10, 100, 25}, 100);
        SDL_Rect const connect = ui::toWindowRect({230, 10, 100, 25}, 100);
        SDL_Rect const field = ui::toWindowRect({130, 57, 250, 20}, 100);
        SDL_Rect const label = ui::toWindowRect({20, 50, 100, 27}, 100);
        // An empty list means that nothing is drawn outside the four rectangles, which catches a
        // control that is misplaced or too large.
        EXPECT_EQ(shot.strayPixelsOutside({cancel, connect, field, label}, background), std::vector<std::string>{});
        EXPECT_TRUE(shot.edgeIs(cancel, border));
        EXPECT_TRUE(shot.edgeIs(connect, border));
        EXPECT_TRUE(shot.edgeIs(field, focusRing)) << "the field has the focus";
        EXPECT_GT(shot.pixelsNotOf(label, background), 50) << "the label's text";
        // Compares the label's right half with its left quarter: text that ends at the right edge
        // leaves fewer drawn pixels at the left.
        EXPECT_GT(shot.pixelsNotOf(SDL_Rect{label.x + label.w / 2, label.y, label.w / 2, label.h}, background),
                  shot.pixelsNotOf(SDL_Rect{label.x, label.y, label.w / 4, label.h}, background))
            << "right aligned";

        // The private HOME holds no last address yet, so the field starts empty and ends as
        // exactly the typed text.
        drive(run, {"type", "--delay", "10", "10.0.0.9"}, [] { return hostEditView->text() == "10.0.0.9"; });
        drive(run, {"key", "Return"}, [] { return g_connectionDlg_nativeWindow == nullptr; });
        // finish() must come before the next two checks: it joins the session thread and counts a
        // quit event that is still queued.
        EXPECT_TRUE(run.finish());
        EXPECT_FALSE(run.quitPushed());
        EXPECT_EQ(lastServer(), "10.0.0.9");
    }
    DialogRun again(dialog, {program});
    ui::Window& window = again.window();
    settle();
    EXPECT_EQ(hostEditView->text(), "10.0.0.9");
    drive(again, clickAt(screenArea(window.sdlWindow()), ui::toWindowRect({70, 10, 100, 25}, 100)),
          [] { return g_connectionDlg_nativeWindow == nullptr; });
    EXPECT_FALSE(again.finish());
    EXPECT_TRUE(again.quitPushed());
    EXPECT_EQ(lastServer(), "10.0.0.9");
}

// Escape cancels as the Cancel button does, with the focus in the address field and with the
// focus given up by Tab: the program ends and the last-address file stays as it was.
TEST_F(ConnectionDialogXvfb, EscapeCancelsAsTheCancelButtonDoes)
{
    writeLastServer("10.0.0.7");
    ConnectionMACSDL dialog;
    for (bool const focusGivenUp : {false, true}) {
        SCOPED_TRACE(focusGivenUp ? "after Tab" : "in the field");
        DialogRun run(dialog, {program});
        ui::Window& window = run.window();
        EXPECT_TRUE(run.handleEventsUntil([&] { return SDL_GetKeyboardFocus() == window.sdlWindow(); }));
        drive(run, {"type", "--delay", "10", "9"}, [] { return hostEditView->text() == "10.0.0.79"; });
        // Tab leaves the window without a first responder, so Escape has to work without the
        // field's help.
        if (focusGivenUp)
            drive(run, {"key", "Tab"}, [&] { return window.firstResponder() == nullptr; });
        drive(run, {"key", "Escape"}, [] { return g_connectionDlg_nativeWindow == nullptr; });
        EXPECT_EQ(g_connectionDlg_nativeWindow, nullptr) << "the dialog is closed";
        EXPECT_FALSE(run.finish()) << "not connected";
        EXPECT_TRUE(run.quitPushed()) << "the program ends";
        EXPECT_EQ(lastServer(), "10.0.0.7");
    }
}

TEST_F(ReconnectBoxXvfb, TheBoxShowsItsControlsAndCancelIsClickable)
{
    int counter = 1;
    std::string text = "The connection to host1.example.com was dropped. Trying to reconnect...";
    // The call returns while the box stays open, and the box keeps the counter's address: Cancel
    // is expected to take the counter from 1 to the last argument, 5.
    nativeReconnectMessageBox(true, text.data(), &counter, 5);
    ASSERT_NE(g_reconnectDlg, nullptr);
    settle();
    SDL_Rect const area = screenArea(g_reconnectDlg->sdlWindow());
    // The box is centred at 312,319, which holds only on a display of 1024 by 768.
    EXPECT_EQ(area.x, (1024 - 400) / 2);
    EXPECT_EQ(area.y, (768 - 130) / 2);
    Screenshot const shot = Screenshot::take(area, screenshotPath("reconnect-box.png"));
    SDL_Rect const icon = ui::toWindowRect({15, 80, 35, 35}, 130);
    SDL_Rect const cancel = ui::toWindowRect({285, 15, 100, 40}, 130);
    SDL_Rect const label = ui::toWindowRect({60, 65, 320, 50}, 130);
    EXPECT_EQ(shot.strayPixelsOutside({icon, cancel, label}, background), std::vector<std::string>{});
    // More than 612 of the frame's 1225 pixels must differ from the background.
    EXPECT_GT(shot.pixelsNotOf(icon, background), 35 * 35 / 2) << "the icon fills its frame";
    EXPECT_TRUE(shot.edgeIs(cancel, border));
    EXPECT_GT(shot.pixelsNotOf(label, background), 300) << "two lines of text";

    ChildProcess tool;
    // Unlike in drive(), the tool is waited for first; its click stays queued until the loop below
    // takes it.
    ASSERT_TRUE(tool.start(xdotool(clickAt(area, cancel))));
    EXPECT_EQ(ChildProcess::exitCode(tool.wait()), 0);
    SDL_Event event;
    // Each turn waits up to 20 ms for an event, so the loop lasts about ten seconds when none
    // comes.
    for (int i = 0; i < 500 && counter != 5; ++i)
        if (nextEvent(event, 20))
            ui::handleEvent(event);
    EXPECT_EQ(counter, 5);
    // The box is taken down while counter still exists, because it was given the counter's
    // address.
    nativeReconnectMessageBox(false, nullptr, nullptr, 0);
}

TEST_F(CertificateViewerXvfb, TheViewerShowsItsControlsAtTheirPlaces)
{
    ScratchDirectory scratch;
    std::string const pem = scratch.path("certificate.pem");
    // -nodes leaves the new key unencrypted, so that openssl does not stop to ask for a
    // passphrase.
    toolOutput({"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", scratch.path("key.pem"), "-out",
                pem, "-days", "3", "-subj", "/C=US/O=Viewer Test/CN=viewer.example"});
    auto const printed = toolOutput({"openssl", "x509", "-in", pem, "-text", "-noout", "-nameopt", "compat"});
    // Declared before the viewer, so that it is closed after the viewer is gone; closing it also
    // removes the temporary file.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    std::fwrite(printed.data(), 1, printed.size(), file.get());
    CertificateDlgMacSDL viewer;
    ASSERT_TRUE(viewer.initialize(nullptr, file.get()));
    ASSERT_TRUE(viewer.display());
    settle();
    SDL_Rect const area = screenArea(viewer.window()->sdlWindow());
    Screenshot const shot = Screenshot::take(area, screenshotPath("certificate-viewer.png"));
    SDL_Rect const ok = ui::toWindowRect({25, 20, 85, 25}, 500);
    SDL_Rect const install = ui::toWindowRect({330, 20, 148, 25}, 500);
    SDL_Rect const table = ui::toWindowRect({20, 225, 460, 125}, 500);
    SDL_Rect const value = ui::toWindowRect({20, 60, 460, 115}, 500);
    std::vector<SDL_Rect> controls{ok, install, table, value, ui::toWindowRect({20, 180, 460, 20}, 500)};
    // The lines' y is counted from the bottom too: 470 is the topmost, at 500 - 470 - 25 = 5
    // pixels from the top. They join controls before the stray pixels are looked for.
    for (int y : {470, 435, 400, 365}) {
        SDL_Rect const line = ui::toWindowRect({20, y, 480, 25}, 500);
        EXPECT_GT(shot.pixelsNotOf(line, background), 20) << "the information line at " << y;
        controls.push_back(line);
    }
    EXPECT_EQ(shot.strayPixelsOutside(controls, background), std::vector<std::string>{});
    EXPECT_TRUE(shot.edgeIs(ok, border));
    EXPECT_TRUE(shot.edgeIs(install, border));
    EXPECT_TRUE(shot.edgeIs(table, border));
    // The area below the table's header row, one pixel inside the border at the left, right and
    // bottom, so that neither header nor border counts as row text.
    SDL_Rect const rows{table.x + 1, table.y + ui::Table::RowHeight, table.w - 2, table.h - ui::Table::RowHeight - 1};
    EXPECT_GT(shot.pixelsNotOf(rows, 0xFFFFFF), 200) << "the fields' names and values";
    // The rectangle is drawn in by one pixel on each side to leave the view's edge out of the
    // count.
    EXPECT_EQ(shot.pixelsNotOf(SDL_Rect{value.x + 1, value.y + 1, value.w - 2, value.h - 2}, 0xFFFFFF), 0)
        << "the empty value view is white";
}

} // namespace
