/*
 * Carries a host address from the last-address file through the dialog and back to the file. init
 * loads the saved address; waitForDlg sends this object to the main loop inside an SDL event and
 * blocks on m_done. Meanwhile createAndDisplayWindow offers the address in the field, and
 * onConnect, onCancel or onClose records the outcome. Setting m_done hands the buffers back to the
 * waiting thread, so it has to be the last step of an outcome.
 */
#include "clwdll/MAC/ConnectionMACSDL.h"

#include "clwdll/MAC/DialogText.h"
#include "clwdll/MAC/VLTextView.h"
#include "clwdll/MAC/connectionDlg_ControlHandler.h"
#include "jutl/LookAlikes.h"
#include "jutl/SDL/UserEvents.h"
#include "jutl/Signal.h"
#include "platform/bundle/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

ConnectionMACSDL* connectionDlg = nullptr;
connectionDlg_ControlHandler* g_connectionDlg_controlHandler = nullptr;
std::shared_ptr<ui::Window> g_connectionDlg_nativeWindow;
VLTextView* hostEditView = nullptr;

namespace {

constexpr char const* lastAddressFile = "lastServer";

// The localized text of the key; the key itself when there is none.
// The part of the program's path after its last "/", null without one.
char const* programName(char** argv, int argc)
{
    if (argv == nullptr || argc < 1 || argv[0] == nullptr)
        return nullptr;
    char const* slash = std::strrchr(argv[0], '/');
    return slash != nullptr ? slash + 1 : argv[0];
}

std::string_view trimmed(std::string_view text)
{
    std::size_t const first = text.find_first_not_of(" \t");
    // Without this return, substr would throw on a start position of npos. Otherwise only the
    // outer blanks go: "  a b\t" has first 2 and last 4, so three characters are kept, "a b".
    if (first == std::string_view::npos)
        return std::string_view();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Fills the 512-byte buffer with the text, zero-padded.
void store(char (&buffer)[512], std::string_view text)
{
    // There is no length check here: the callers cut the text to at most 511 bytes, which leaves a
    // zero behind it as the terminator.
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, text.data(), text.size());
}

} // namespace

ConnectionMACSDL::ConnectionMACSDL()
    : m_done(std::make_unique<Signal>())
{
    std::memset(m_profilePath, 0, sizeof m_profilePath);
    std::memset(m_serverAddress, 0, sizeof m_serverAddress);
    connectionDlg = this;
}

ConnectionMACSDL::~ConnectionMACSDL()
{
    // Another dialog may have been constructed since and taken the global over; its pointer must
    // survive this destructor.
    if (connectionDlg == this)
        connectionDlg = nullptr;
}

void ConnectionMACSDL::init(char** argv, int argc)
{
    m_connectChosen = false;
    retrieveLastAddr(argv, argc);
}

void ConnectionMACSDL::retrieveLastAddr(char** argv, int argc)
{
    // Any early return below that leaves the path empty also turns storeAddr into a no-op.
    std::memset(m_profilePath, 0, sizeof m_profilePath);
    char const* program = programName(argv, argc);
    if (program == nullptr ||
        GetProfilePath(lastAddressFile, m_profilePath, program, sizeof m_profilePath) == 0)
        return;
    int const file = open(m_profilePath, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    // One byte past the limit tells whether the limit cuts into a character.
    char bytes[MaxStoredAddressBytes + 1];
    std::size_t got = 0;
    // A read may deliver less than asked, so it is repeated until the buffer is full, the file
    // ends (0) or an error occurs (negative).
    while (got < sizeof bytes) {
        ssize_t const n = read(file, bytes + got, sizeof bytes - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(file);
    std::string_view text(bytes, got);
    // A line feed counts only within the first 127 bytes. Without one, a two-byte character at
    // offsets 126 and 127 would straddle the limit, so the text is cut to 126 bytes.
    std::size_t const lineEnd = text.substr(0, MaxStoredAddressBytes).find('\n');
    if (lineEnd != std::string_view::npos)
        text = text.substr(0, lineEnd);
    else
        text = text.substr(0, utf8PrefixLength(text, MaxStoredAddressBytes));
    store(m_serverAddress, text);
}

bool ConnectionMACSDL::waitForDlg()
{
    // The reset must come before the push: the main thread may answer as soon as the event is
    // queued, and a later reset would wipe out that answer and leave the wait hanging.
    m_done->reset();
    SDL_Event event{};
    event.type = static_cast<Uint32>(SessionComponentEventId);
    event.user.code = SessionEventConnectionDialog;
    event.user.data1 = this;
    // SDL_PushEvent returns 1 only when the event was queued. In the other cases no dialog would
    // ever set the signal, so waiting is skipped and the outcome counts as cancelled.
    if (VL_UserEventTypesRegistered() && SDL_PushEvent(&event) == 1)
        m_done->wait();
    else
        m_connectChosen = false;
    if (m_connectChosen) {
        storeAddr();
        return true;
    }
    std::memset(m_serverAddress, 0, sizeof m_serverAddress);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return false;
}

bool ConnectionMACSDL::createAndDisplayWindow()
{
    // Static, because the global pointer and the window's close handler use it after this method
    // has returned.
    static connectionDlg_ControlHandler handler;
    g_connectionDlg_controlHandler = &handler;
    // True means that a closing window counts as cancelling; closeByButton clears it when an
    // outcome has already been chosen.
    m_closingByButton = true;
    try {
        auto window = ui::Window::create(dialogText("CONNECTION_Title"), 400, 100, true);
        ui::Button* cancel = nullptr;
        for (auto const& [x, identifier, key] : {std::tuple{70, "CANCEL", "CONNECTION_Cancel"},
                                                 std::tuple{230, "CONNECT", "CONNECTION_Connect"}}) {
            auto& button = window->add<ui::Button>(ui::Frame{x, 10, 100, 25}, identifier, dialogText(key));
            button.setAction(&connectionDlg_ControlHandler::buttonClicked);
            // Kept for the Escape handler below, which captures the raw pointer; the button
            // therefore has to live as long as that handler can run.
            if (button.identifier() == "CANCEL")
                cancel = &button;
        }
        // Escape clicks Cancel, wherever the focus rests in the dialog.
        window->setCancelHandler([cancel] { cancel->performClick(); });
        auto& field = window->add<VLTextView>(ui::Frame{130, 57, 250, 20});
        if (m_serverAddress[0] != '\0')
            field.setText(m_serverAddress);
        field.setConfirmAction([this] { onConnect(); });
        auto& label = window->add<ui::Label>(ui::Frame{20, 50, 100, 27}, dialogText("CONNECTION_HostAddress"));
        label.setAlignment(ui::Alignment::right);
        window->setCloseHandler([] { g_connectionDlg_controlHandler->windowWillClose(); });
        window->makeFirstResponder(&field);
        hostEditView = &field;
        g_connectionDlg_nativeWindow = window;
        window->show();
    } catch (std::runtime_error const& failure) {
        std::fprintf(stderr, "The connection dialog cannot be shown: %s\n", failure.what());
        // The failure may come after the globals were set, so they are cleared again before the
        // signal wakes waitForDlg with a cancelled outcome.
        g_connectionDlg_nativeWindow.reset();
        hostEditView = nullptr;
        m_connectChosen = false;
        m_done->set();
        return false;
    }
    return true;
}

void ConnectionMACSDL::closeByButton()
{
    // The local copy keeps the window alive through close, since onClose drops the global
    // reference.
    std::shared_ptr<ui::Window> const window = g_connectionDlg_nativeWindow;
    if (window != nullptr && window->isOpen()) {
        m_closingByButton = false;
        window->close();
    }
}

void ConnectionMACSDL::onConnect()
{
    m_connectChosen = true;
    // The text is copied before the window closes, because onClose sets hostEditView to null. The
    // copy also has to outlive the address view, which points into it.
    std::string const text = hostEditView != nullptr ? hostEditView->text() : std::string();
    std::string_view const address = trimmed(text);
    store(m_serverAddress, address.substr(0, utf8PrefixLength(address, MaxAddressBytes)));
    closeByButton();
    m_done->set();
}

void ConnectionMACSDL::onCancel()
{
    m_connectChosen = false;
    closeByButton();
    m_done->set();
}

void ConnectionMACSDL::onClose()
{
    g_connectionDlg_nativeWindow.reset();
    hostEditView = nullptr;
    // After a button the flag is false, and the button's handler records the choice and sets the
    // signal itself; answering here as well would turn Connect into a cancel.
    if (m_closingByButton) {
        m_connectChosen = false;
        m_done->set();
    }
}

void ConnectionMACSDL::storeAddr()
{
    if (m_serverAddress[0] == '\0' || m_profilePath[0] == '\0')
        return;
    struct stat existing;
    char const* const slash = std::strrchr(m_profilePath, '/');
    // Only the directory directly above the file is made: for "a/b/lastServer" that is "a/b", and
    // "a" must already exist. A failure shows up in the open below.
    if (stat(m_profilePath, &existing) != 0 && slash != nullptr)
        mkdir(std::string(m_profilePath, static_cast<std::size_t>(slash - m_profilePath)).c_str(), 0755);
    int const file = open(m_profilePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    std::size_t const length = std::strlen(m_serverAddress);
    // A write may take only part of the bytes, so the rest is sent again from where it stopped. No
    // line feed or terminator is stored; the end of the file ends the address.
    for (std::size_t written = 0; written < length;) {
        ssize_t const n = write(file, m_serverAddress + written, length - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    close(file);
}
