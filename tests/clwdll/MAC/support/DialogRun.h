#pragma once
// One showing of the connection dialog with the test as the main thread: a second thread plays
// the session thread (init, then waitForDlg), while the test handles the SDL events as the main
// loop does (session events through their handlers, code 1 building the dialog; the rest to
// ui::handleEvent).

#include "clwdll/MAC/ConnectionMACSDL.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class DialogRun {
public:
    // Starts the session side: dialog.init(argv) and dialog.waitForDlg().
    DialogRun(ConnectionMACSDL& dialog, std::vector<std::string> argv);
    ~DialogRun();
    DialogRun(DialogRun const&) = delete;
    DialogRun& operator=(DialogRun const&) = delete;

    // Handles events until the dialog's window is open (the test fails after ten seconds).
    ui::Window& window();
    // Handles events until done() or ten seconds; done() at the end.
    bool handleEventsUntil(std::function<bool()> const& done);
    // Handles events until waitForDlg has returned, then the events it left behind; its result.
    bool finish();
    // Whether the SDL quit event came by.
    bool quitPushed() const { return m_quit; }

private:
    void handleOne(int timeoutMs);

    ConnectionMACSDL& m_dialog;
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    std::atomic<bool> m_returned{false};
    bool m_result = false;
    bool m_quit = false;
    std::thread m_session;
};

// Registers the user event types on the calling (main) thread and installs the dialogs'
// handlers; SDL's video must be up.
void registerEventTypes();
