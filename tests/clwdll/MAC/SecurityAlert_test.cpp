// The security alert and its courier under SDL's offscreen driver: the test is the main thread,
// a second thread asks through the courier as a connection's TLS layer does and waits for the
// answer.

#include "clwdll/MAC/SecurityDlgMacSDL.h"
#include "clwdll/MAC/DialogText.h"
#include "clwdll/MAC/vlCD_SecurityMsgCourierMacSDL.h"

#include "jutl/SDL/UserEvents.h"
#include "platform/ui/Button.h"
#include "platform/ui/Events.h"
#include "platform/ui/Label.h"
#include "platform/ui/Table.h"
#include "platform/ui/Window.h"
#include "tests/clwdll/MAC/support/AlertEvents.h"
#include "tests/clwdll/MAC/support/DialogFixture.h"
#include "tests/platform/ui/support/EventPolling.h"
#include "tests/platform/ui/support/SyntheticEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using Response = vlCS_SecurityMsgCourier::UserResponse;

// A certificate printout as the TLS layer hands it over.
std::unique_ptr<FILE, int (*)(FILE*)> printout()
{
    // tmpfile deletes the file when it is closed, which the unique_ptr does through fclose.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    std::fputs("Certificate:\n    Data:\n        Version: 3 (0x2)\n        Subject: CN=host.example\n", file.get());
    // A stream that was written needs repositioning before it is read, and the reader has to start
    // at the first byte.
    std::rewind(file.get());
    return file;
}

// Plays both sides of a certificate question. ask() gives the courier the three check results and
// the printout, then starts a thread that blocks in notifyUserCertificateIsInsecure, while the
// main thread handles events until the alert is up. A case then clicks in the alert, and answer()
// handles events until that thread has returned, joins it and hands back the response. Each ask()
// must be followed by answer() before the next one, and m_alert may be used only between the two.
class SecurityAlert : public DialogFixture {
protected:
    void TearDown() override
    {
        // A test that stopped half-way: decline, so that the asking thread ends.
        handleEventsUntil([this] {
            if (m_alert != nullptr && m_alert->window())
                m_alert->onNo();
            return m_returned.load();
        });
        // Destroying a std::thread that is still joinable would terminate the whole test program.
        if (m_asker.joinable())
            m_asker.join();
        // The stored answer is static and would carry over into the next test.
        vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA = 0;
        DialogFixture::TearDown();
    }

    // Starts the asking thread and handles events until the alert is shown.
    void ask(bool issuer, bool date, bool name)
    {
        courier.setStatusOfCertificateIssuer(issuer);
        courier.setStatusOfCertificateDate(date);
        courier.setStatusOfCertificateName(name);
        FILE* file = m_file.get();
        ASSERT_TRUE(courier.setCertificateSource(file, true));
        // Cleared before the thread starts; a true left from an earlier question would look like
        // an answer to this one.
        m_returned = false;
        m_asker = std::thread([this] {
            // The plain m_response is written before the atomic flag is set and read only after
            // the join, so it needs no lock.
            m_response = courier.notifyUserCertificateIsInsecure();
            m_returned = true;
        });
        ASSERT_TRUE(handleEventsUntil([this] { return m_alert != nullptr && m_alert->window(); }));
    }
    // Handles events until the asking thread has its answer, which it returns.
    Response answer()
    {
        EXPECT_TRUE(handleEventsUntil([this] { return m_returned.load(); }));
        m_asker.join();
        // The courier has deleted the alert by now. Clearing the pointer also makes the next ask()
        // wait for the new alert instead of accepting the old address.
        m_alert = nullptr;
        return m_response;
    }

    bool handleEventsUntil(std::function<bool()> const& done)
    {
        // m_alert is handed over to be filled in once the alert exists. After ten seconds without
        // success the wait returns false, so a test fails instead of hanging.
        return handleAlertEventsUntil(m_alert, done, std::chrono::seconds(10));
    }

    ui::Window& window() { return *m_alert->window(); }
    // The view at a point of the alert (window pixels from the top left).
    template <typename View>
    View& viewAt(int x, int y)
    {
        auto* view = dynamic_cast<View*>(window().viewAt(SDL_Point{x, y}));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_NE(view, nullptr) << x << "," << y;
        return *view;
    }
    void click(char const* identifier)
    {
        // The three buttons share the row at y 315 and differ only in x. An unknown identifier
        // matches none and clicks nothing.
        for (auto const& [name, x] : {std::pair{"YES", 100}, std::pair{"NO", 200}, std::pair{"VIEW", 350}}) {
            if (std::string(identifier) == name) {
                ASSERT_EQ(viewAt<ui::Button>(x, 315).identifier(), identifier);
                synthetic::click(window().id(), x, 315);
            }
        }
    }
    // The colour drawn at a point of the alert.
    SDL_Colour pixel(int x, int y)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(window().id()));
        EXPECT_NE(surface, nullptr);
        // Starts at zero because the copy below fills only as many bytes as a pixel has, which may
        // be fewer than four.
        Uint32 value = 0;
        SDL_LockSurface(surface);
        // Rows are pitch bytes apart, which can be more than width times pixel size. With four
        // bytes per pixel, the point 105,99 lies at 99 * pitch + 420.
        std::memcpy(&value,
                    static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        SDL_UnlockSurface(surface);
        SDL_Colour colour{};
        SDL_GetRGB(value, surface->format, &colour.r, &colour.g, &colour.b);
        return colour;
    }
    // Whether the status image at a point is the available (green) one.
    bool availableAt(int x, int y)
    {
        SDL_Colour const colour = pixel(x, y);
        // Red and green must differ by more than 100, so a grey background, where they are equal,
        // is reported as a missing image instead of passing for an unavailable one.
        EXPECT_GT(std::abs(colour.g - colour.r), 100) << "no status image at " << x << "," << y;
        return colour.g > colour.r;
    }

    vlCD_SecurityMsgCourierMacSDL courier;
    // The courier gets only the raw pointer, so the fixture keeps the file open through every
    // question of a test.
    std::unique_ptr<FILE, int (*)(FILE*)> m_file = printout();
    SecurityDlgMacSDL* m_alert = nullptr;
    std::thread m_asker;
    // True means that no thread is waiting for an answer, which is the state before the first
    // ask().
    std::atomic<bool> m_returned{true};
    Response m_response = vlCS_SecurityMsgCourier::ResponseNone;
};

TEST_F(SecurityAlert, ShowsTheTextAndImageOfEachCheck)
{
    struct Case {
        bool issuer, date, name;
    };
    // The two cases are opposites, so each check is seen once passed and once failed.
    for (Case const c : {Case{true, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(std::to_string(c.issuer) + std::to_string(c.date) + std::to_string(c.name));
        ask(c.issuer, c.date, c.name);
        EXPECT_EQ(window().title(), "Security Alert");
        EXPECT_EQ(viewAt<ui::Label>(140, 20).text(), dialogText("SSL_WarningInfo"));
        EXPECT_EQ(viewAt<ui::Label>(140, 95).text(), dialogText(c.issuer ? "SSL_ValidCompany" : "SSL_InvalidCompany"));
        EXPECT_EQ(viewAt<ui::Label>(140, 175).text(), dialogText(c.date ? "SSL_ValidDate" : "SSL_InvalidDate"));
        EXPECT_EQ(viewAt<ui::Label>(140, 215).text(), dialogText(c.name ? "SSL_ValidName" : "SSL_InvalidName"));
        EXPECT_EQ(viewAt<ui::Label>(80, 285).text(), dialogText("SSL_Proceed"));
        // The images' centres: issuer 105,99; date 105,170 (above the name image); name 105,218.
        EXPECT_EQ(availableAt(105, 99), c.issuer);
        EXPECT_EQ(availableAt(105, 170), c.date);
        EXPECT_EQ(availableAt(105, 218), c.name);
        SDL_Colour const caution = pixel(40, 50);
        // Strong red and green with little blue is yellow; the grey of a bare window would fail
        // the test on blue.
        EXPECT_TRUE(caution.r > 200 && caution.g > 150 && caution.b < 100) << "the caution image";
        click("YES");
        // The answer also joins the thread, without which the next round could not assign a new
        // one to m_asker.
        EXPECT_EQ(answer(), vlCS_SecurityMsgCourier::ResponseAccept);
    }
}

TEST_F(SecurityAlert, YesStoresOneNoAndTheCloseBoxTwo)
{
    struct Case {
        char const* how;
        Response expected;
    };
    for (Case const c : {Case{"YES", vlCS_SecurityMsgCourier::ResponseAccept},
                         Case{"NO", vlCS_SecurityMsgCourier::ResponseDecline},
                         Case{"close box", vlCS_SecurityMsgCourier::ResponseDecline}}) {
        SCOPED_TRACE(c.how);
        ask(false, true, true);
        if (std::string(c.how) == "close box")
            ui::handleEvent(synthetic::windowEvent(window().id(), SDL_WINDOWEVENT_CLOSE));
        else
            click(c.how);
        EXPECT_EQ(answer(), c.expected);
        // The static keeps the answer after the question is over, so it can still be compared
        // here.
        EXPECT_EQ(vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA.load(), c.expected);
        EXPECT_EQ(g_securityDlg, nullptr) << "the courier deletes the alert";
    }
}

TEST_F(SecurityAlert, ViewOpensOneViewerWhichAnAnswerCloses)
{
    for (char const* how : {"YES", "NO"}) {
        SCOPED_TRACE(how);
        ask(true, false, true);
        click("VIEW");
        CertificateDlgMacSDL* const viewer = m_alert->viewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(g_certDlg, viewer);
        ASSERT_NE(g_fieldTableView, nullptr);
        EXPECT_GT(g_fieldTableView->rowCount(), 0) << "the viewer reads the certificate's printout";
        // The id is taken now because the answer closes the viewer; afterwards SDL is asked
        // whether a window with that id still exists.
        Uint32 const viewerWindow = viewer->window()->id();
        click("VIEW");
        EXPECT_EQ(m_alert->viewer(), viewer) << "a second View raises the open viewer";
        EXPECT_EQ(SDL_GetWindowFlags(SDL_GetWindowFromID(viewerWindow)) & SDL_WINDOW_SHOWN, SDL_WINDOW_SHOWN);
        click(how);
        // Checked before answer(): the click itself closes the viewer, without waiting for the
        // asking thread.
        EXPECT_EQ(g_certDlg, nullptr) << "the answer closes the viewer";
        EXPECT_EQ(SDL_GetWindowFromID(viewerWindow), nullptr);
        answer();
    }
}

TEST_F(SecurityAlert, TheViewersOkClosesOnlyTheViewer)
{
    ask(true, true, true);
    click("VIEW");
    ASSERT_NE(m_alert->viewer(), nullptr);
    synthetic::click(m_alert->viewer()->window()->id(), 50, 465);  // OK
    // The alert forgets its viewer when the viewer ends, so the next View makes a new one instead
    // of raising a deleted one.
    EXPECT_EQ(m_alert->viewer(), nullptr);
    EXPECT_TRUE(m_alert->isRunning());
    click("VIEW");
    EXPECT_NE(m_alert->viewer(), nullptr) << "View opens a new viewer";
    click("NO");
    EXPECT_EQ(answer(), vlCS_SecurityMsgCourier::ResponseDecline);
}

TEST_F(SecurityAlert, WithoutACertificateFileNothingIsShown)
{
    unsigned char const bytes[] = {0x30, 0x82};
    // Selects the source for the first case below, whose own select does nothing; the second case
    // replaces it with text.
    ASSERT_TRUE(courier.setCertificateSource(bytes, sizeof bytes, true));
    struct Case {
        char const* what;
        std::function<void()> select;
    };
    for (Case const& c : {Case{"bytes", [] {}},
                          Case{"text", [this] { ASSERT_TRUE(courier.setCertificateSource(UTL_String("text"), true)); }}}) {
        SCOPED_TRACE(c.what);
        c.select();
        // A leftover decline is planted so that the 0 expected below proves that the call resets
        // it.
        vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA = 2;
        // Called on the main thread, where nobody else handles events, so it has to return without
        // waiting for an answer.
        EXPECT_EQ(courier.notifyUserCertificateIsInsecure(), vlCS_SecurityMsgCourier::ResponseNone);
        EXPECT_EQ(vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA.load(), 0);
        SDL_PumpEvents();
        // Peeking with a null buffer only counts the matching events; 0 means that no request for
        // an alert was queued.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, static_cast<Uint32>(SessionComponentEventId),
                                 static_cast<Uint32>(SessionComponentEventId)),
                  0);
    }
}

TEST_F(SecurityAlert, TheSecureNoticeFillsInTheHostOrShowsItsTextAsItStands)
{
    struct Case {
        char const* message;
        wchar_t const* host;
        char const* shown;
    };
    for (Case const c : {Case{"The connection to %s is secure.", L"10.0.0.5", "The connection to 10.0.0.5 is secure."},
                         Case{"To %s \xC3\xA9", L"h\u00f6st", "To h\xC3\xB6st \xC3\xA9"},
                         Case{"%s%s%n", L"10.0.0.5", "%s%s%n"}}) {
        SCOPED_TRACE(c.message);
        ScratchDirectory resources;
        std::filesystem::create_directories(resources.path("en.lproj"));
        // Each case writes its own strings table, so the message under test arrives through the
        // same resource lookup as a real one.
        std::string const table = std::string("\"SSL_Caption\" = \"Secure\";\n\"SSL_Message\" = \"") + c.message + "\";\n";
        writeFileBytes(resources.path("en.lproj/Localizable.strings"), {table.begin(), table.end()});
        Bundle::useResourceDirectory(resources.path(""));
        std::atomic<bool> returned{false};
        bool result = false;
        // The notice needs the main thread to serve its request, so it runs on a second thread
        // while the loop below handles events.
        std::thread notice([&] {
            result = courier.notifyUserConnectionIsSecure(UTL_String(c.host), nullptr);
            returned = true;
        });
        std::string title;
        std::string text;
        int buttons = 0;
        // Takes the place of SDL's message box: it records what would be shown, chooses the first
        // button and returns 0, SDL's value for success.
        auto const show = [&](SDL_MessageBoxData const* box, int* button) {
            title = box->title;
            text = box->message;
            buttons = box->numbuttons;
            *button = box->buttons[0].buttonid;
            return 0;
        };
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!returned && std::chrono::steady_clock::now() < deadline) {
            SDL_Event event;
            // The wait for an event is short so that the loop soon notices returned, even when no
            // further event comes.
            if (nextEvent(event, 20) && event.type == static_cast<Uint32>(SessionComponentEventId))
                VL_ServiceSessionComponentEvent(event, show);
        }
        // result is a plain bool written by the other thread, so it is read only after the join.
        notice.join();
        EXPECT_TRUE(result);
        EXPECT_EQ(title, "Secure");
        EXPECT_EQ(text, c.shown);
        EXPECT_EQ(buttons, 1);
    }
}

} // namespace
