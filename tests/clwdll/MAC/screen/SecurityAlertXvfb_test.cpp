// The security alert on a real X display between a TLS connection and the independent Python
// host with a self-signed certificate: the connection is made on a second thread as the session
// makes it, its TLS layer asks through the courier, and the test, as the main loop, shows the
// alert (session event 2), takes its screenshot and answers it with xdotool's clicks or its
// close box.

#include "clwdll/MAC/SecurityDlgMacSDL.h"
#include "clwdll/MAC/vlCD_SecurityMsgCourierMacSDL.h"

#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "cs/runtime/Exception.h"
#include "jutl/SDL/UserEvents.h"
#include "platform/process/ChildProcess.h"
#include "platform/trust/TrustAnchors.h"
#include "platform/ui/Events.h"
#include "platform/ui/Window.h"
#include "tests/clwdll/MAC/support/AlertEvents.h"
#include "tests/clwdll/MAC/support/DialogFixture.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/e2e/support/PythonHost.h"
#include "tests/platform/ui/screen/support/Screenshot.h"
#include "tests/platform/ui/support/EventPolling.h"
#include "tests/platform/ui/support/SyntheticEvents.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int AlertHeight = 350;
constexpr std::uint32_t background = 0xECECEC;
constexpr std::uint32_t border = 0xA0A0A0;

SDL_Rect frame(ui::Frame const& frame)
{
    return ui::toWindowRect(frame, AlertHeight);
}

SDL_Rect const yes = frame({75, 20, 85, 25});
SDL_Rect const no = frame({170, 20, 85, 25});
SDL_Rect const view = frame({300, 20, 125, 25});

// Whether the status image whose frame is given shows the available (green) one; the test fails
// when neither status image is there. Its centre is read, away from the neighbouring image that
// the frames let overlap it.
bool availableIn(Screenshot const& shot, SDL_Rect const& image, int dy = 0)
{
    std::uint32_t const colour = shot.at(image.x + image.w / 2, image.y + image.h / 2 + dy);
    int const red = static_cast<int>(colour >> 16);
    int const green = static_cast<int>((colour >> 8) & 0xFF);
    EXPECT_GT(std::abs(green - red), 100) << "no status image in " << image.x << "," << image.y;
    return green > red;
}

class SecurityAlertXvfb : public DialogFixture {
protected:
    // The client trusts only the test's root, so that the system's roots decide nothing here.
    SecurityAlertXvfb()
    {
        TrustAnchors::useBundle(m_certificates.rootBundle());
        CS_ComponentServer::initialize(0, 0);
    }
    ~SecurityAlertXvfb() override
    {
        // A test that stopped half-way: decline, so that the connecting thread ends.
        handleEventsUntil([this] {
            if (m_returned)
                return true;
            if (m_alert != nullptr && m_alert->window())
                m_alert->onNo();
            return false;
        });
        if (m_connecting.joinable())
            m_connecting.join();
        endClient(m_client);
        vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA = 0;
        CS_ComponentServer::shutdown();
        TrustAnchors::useBundle(TrustAnchors::SystemBundle);
    }

    // Handles the events as the program's main loop does, noting the alert that session event 2
    // carries, until done() or twenty seconds; done() at the end.
    bool handleEventsUntil(std::function<bool()> const& done)
    {
        return handleAlertEventsUntil(m_alert, done, std::chrono::seconds(20));
    }

    // Connects to the host (by the name given) over TLS on a second thread with the session's
    // options and this courier, and handles events until the alert is shown.
    void connectUntilTheAlert(int port, std::wstring const& name = L"localhost")
    {
        m_alert = nullptr;
        m_client = CS_Connection::create();
        m_returned = false;
        m_connecting = std::thread([this, port, name] {
            try {
                m_client->connect(name.c_str(), port,
                                  CS_RCPtr<corvane::ProtocolNegotiator*>(new corvane::QVPClientNegotiator(0x3a00, &m_courier)));
                m_code = 0;
            } catch (corvane::Exception const&) {
                m_code = static_cast<int>(corvane::Exception::getLastError());
            }
            m_returned = true;
        });
        ASSERT_TRUE(handleEventsUntil([this] { return m_alert != nullptr && m_alert->window(); }))
            << "the alert reached the main loop";
        settle();
    }
    // Handles events until connect has returned: 0 when it connected, else the connecting
    // thread's last error. The courier deletes the alert once it is answered.
    int connectResult()
    {
        m_alert = nullptr;
        EXPECT_TRUE(handleEventsUntil([this] { return m_returned.load(); }));
        m_connecting.join();
        return m_code;
    }
    // Clicks the control with xdotool (real pointer events through the X server).
    void click(SDL_Rect const& control)
    {
        SDL_Rect const window = screenArea(m_alert->window()->sdlWindow());
        ChildProcess tool;
        ASSERT_TRUE(tool.start({"xdotool", "mousemove", "--sync", std::to_string(window.x + control.x + control.w / 2),
                                std::to_string(window.y + control.y + control.h / 2), "click", "1"}));
        EXPECT_EQ(ChildProcess::exitCode(tool.wait()), 0);
    }

    vlCD_SecurityMsgCourierMacSDL m_courier;
    TestCertificates m_certificates;
    CS_RCPtr<CS_Connection*> m_client;
    SecurityDlgMacSDL* m_alert = nullptr;
    std::thread m_connecting;
    std::atomic<bool> m_returned{true};
    int m_code = -1;
};

TEST_F(SecurityAlertXvfb, TheUntrustedHostsAlertShowsItsChecksAndYesLetsTheConnectionGoOn)
{
    auto const issued = m_certificates.selfSigned("host", "/O=Test/CN=localhost");
    PythonHost host({"--offer", "0x1a00", "--certificate", issued.chain, "--key", issued.key});
    ASSERT_NO_FATAL_FAILURE(connectUntilTheAlert(host.port()));
    SDL_Rect const area = screenArea(m_alert->window()->sdlWindow());
    EXPECT_EQ(area.w, 500);
    EXPECT_EQ(area.h, AlertHeight);
    Screenshot const shot = Screenshot::take(area, screenshotPath("security-alert.png"));
    SDL_Rect const warning = frame({95, 260, 375, 80});
    SDL_Rect const caution = frame({30, 290, 50, 50});
    SDL_Rect const issuerText = frame({130, 180, 340, 80});
    SDL_Rect const issuerImage = frame({80, 226, 50, 50});
    SDL_Rect const dateText = frame({130, 160, 340, 20});
    SDL_Rect const dateImage = frame({80, 147, 50, 50});
    SDL_Rect const nameText = frame({130, 100, 340, 40});
    SDL_Rect const nameImage = frame({80, 107, 50, 50});
    SDL_Rect const proceed = frame({75, 60, 425, 20});
    EXPECT_EQ(shot.strayPixelsOutside({yes, no, view, warning, caution, issuerText, issuerImage, dateText, dateImage,
                                       nameText, nameImage, proceed},
                                      background),
              std::vector<std::string>{});
    for (SDL_Rect const& button : {yes, no, view})
        EXPECT_TRUE(shot.edgeIs(button, border)) << "the button at " << button.x;
    for (SDL_Rect const& text : {warning, issuerText, dateText, nameText, proceed})
        EXPECT_GT(shot.pixelsNotOf(text, background), 50)
            << "the text at " << text.x << "," << text.y;
    EXPECT_GT(shot.pixelsNotOf(caution, background), 50 * 50 / 3) << "the caution image";
    std::uint32_t const cautionCentre = shot.at(caution.x + 10, caution.y + 40);
    EXPECT_TRUE((cautionCentre >> 16) > 200 && ((cautionCentre >> 8) & 0xFF) > 150 && (cautionCentre & 0xFF) < 100)
        << std::hex << cautionCentre;
    // A self-signed certificate for the name the client asked for, within its dates: only the
    // issuer fails.
    EXPECT_FALSE(availableIn(shot, issuerImage));
    EXPECT_TRUE(availableIn(shot, dateImage, -10));
    EXPECT_TRUE(availableIn(shot, nameImage, 10));

    click(yes);
    ASSERT_EQ(connectResult(), 0);
    EXPECT_EQ(vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA.load(), vlCS_SecurityMsgCourier::ResponseAccept);
    EXPECT_EQ(g_securityDlg, nullptr) << "the courier deleted the alert";
    EXPECT_TRUE(m_client->isConnected(Generous)) << "the host answered the client's request";
    host.command("ping");
    EXPECT_EQ(host.next("reply"), "- 01") << "the client answered the host's request";
    endClient(m_client);
    EXPECT_EQ(host.violations(), std::vector<std::string>{});
}

TEST_F(SecurityAlertXvfb, NoAndTheCloseBoxFailTheConnectionWith11143)
{
    struct Case {
        char const* how;
        std::string name;
        std::wstring host;
        bool nameValid;
    };
    // The second certificate names another host than the address the client asks for: its alert
    // shows the name failing too. ("localhost" matches any common name.)
    for (Case const& c : {Case{"NO", "localhost", L"localhost", true},
                          Case{"close box", "elsewhere.example", L"127.0.0.1", false}}) {
        SCOPED_TRACE(c.how);
        auto const issued = m_certificates.selfSigned(c.name, "/O=Test/CN=" + c.name);
        PythonHost host({"--offer", "0x1a00", "--certificate", issued.chain, "--key", issued.key});
        ASSERT_NO_FATAL_FAILURE(connectUntilTheAlert(host.port(), c.host));
        Screenshot const shot = Screenshot::take(screenArea(m_alert->window()->sdlWindow()),
                                                 screenshotPath("security-alert-" + c.name + ".png"));
        EXPECT_EQ(availableIn(shot, frame({80, 107, 50, 50}), 10), c.nameValid) << "the name's image";
        if (std::string(c.how) == "NO")
            click(no);
        else
            ui::handleEvent(synthetic::windowEvent(m_alert->window()->id(), SDL_WINDOWEVENT_CLOSE));
        EXPECT_EQ(connectResult(), 11143);
        EXPECT_EQ(vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA.load(), vlCS_SecurityMsgCourier::ResponseDecline);
        EXPECT_FALSE(m_client->isConnected(0));
        endClient(m_client);
        for (std::string const& line : host.stop())
            EXPECT_NE(line.rfind("handshake", 0), 0u) << "the handshake never completed";
    }
}

} // namespace
