#pragma once
// The connection dialog: asks the user for a host address when the client has none to connect
// to, offering the last confirmed address (kept in the per-user file "lastServer"). The session
// thread asks and waits (init, waitForDlg); the main thread builds the window and handles its
// outcomes (createAndDisplayWindow, onConnect, onCancel, onClose). The session thread touches
// the buffers only before it asks and after the done signal; the signal is the only
// synchronisation.

#include <memory>

class Signal;
class VLTextView;
class connectionDlg_ControlHandler;
namespace ui {
class Window;
}

class ConnectionMACSDL {
public:
    // Longest address kept, in bytes (a whole number of UTF-8 characters).
    static constexpr int MaxAddressBytes = 511;
    // Most bytes read from the last-address file.
    static constexpr int MaxStoredAddressBytes = 127;

    // Zeroed buffers, the closing flag set; becomes connectionDlg.
    ConnectionMACSDL();
    ~ConnectionMACSDL();
    ConnectionMACSDL(ConnectionMACSDL const&) = delete;
    ConnectionMACSDL& operator=(ConnectionMACSDL const&) = delete;

    // Session thread: clears the connect flag and reads the last address.
    void init(char** argv, int argc);
    // Forms the profile path from HOME and the program name (argv[0] after its last "/") and
    // reads at most 127 bytes of the file, cut at the first line feed and at the last whole
    // character; a missing file leaves the address as it is. Without HOME the path is empty.
    void retrieveLastAddr(char** argv, int argc);
    // Session thread: has the main thread show the dialog (session-component event 1) and waits
    // until it ends. Connect: the address is stored, true. Otherwise the address is cleared, the
    // SDL quit event pushed, false. False at once, with the quit pushed, when the event cannot
    // be pushed.
    bool waitForDlg();
    char* getServerAddress() { return m_serverAddress; }
    char const* getProfilePath() const { return m_profilePath; }

    // Main thread: builds and shows the dialog; false when the window cannot be made (the
    // dialog then ends as cancelled).
    bool createAndDisplayWindow();
    // Main thread: the dialog's outcomes.
    void onConnect();
    void onCancel();
    void onClose();
    // Writes the address to the last-address file when both are non-empty; failures ignored.
    void storeAddr();

private:
    // Closes the window from a button's outcome.
    void closeByButton();

    char m_profilePath[512];
    char m_serverAddress[512];
    bool m_connectChosen = false;
    bool m_closingByButton = true;
    std::unique_ptr<Signal> m_done;
};

// The dialog that the handlers reach.
extern ConnectionMACSDL* connectionDlg;
// The handler instance, the window's delegate.
extern connectionDlg_ControlHandler* g_connectionDlg_controlHandler;
// The window while it is open.
extern std::shared_ptr<ui::Window> g_connectionDlg_nativeWindow;
// The address field while the window is open.
extern VLTextView* hostEditView;
