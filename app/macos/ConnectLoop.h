#pragma once
// The session thread's connect–wait–reconnect loop: it tries the hosts of the host list through a
// session runner, waits there while a session runs, reconnects after a drop (at once, then 10 s
// apart; after the allowed attempts it asks whether to go on), tells the user of failures and
// falls back to the connection dialog. Ends with the status of the last attempt, or 4 when the
// user or a missing part ended it.

#include "app/macos/HostTable.h"
#include "app/macos/SessionCommandLine.h"
#include "app/macos/SessionShell.h"

#include <atomic>
#include <string>

class ConnectLoop {
public:
    // Shown as the host of a setback message when none of several hosts is left.
    static constexpr const char* SeveralHostsName = "MULTIPLE";
    static constexpr unsigned int ReconnectPause = 10000;

    // runner null: no session instantiator (the loop ends with 4). Nothing is owned; argv and info
    // outlive the loop.
    ConnectLoop(SessionShell& shell, SessionRunner* runner, const SessionOptions& options, char** argv, int argc,
                tagSC_ClientConnectInfo& info);

    unsigned long run();

    int reconnectCounter() const;

private:
    enum class Step { Collect, Check, Attempt, Dropped, Counting, Setback, Reset, End };

    Step collect();
    Step check();
    Step attempt();
    Step dropped();
    Step counting();
    Step setback();
    Step askAgain();
    Step reset();
    Step end(unsigned long status);

    void collectHosts();
    void takeNextHost();
    void chooseFailureMessage();
    void showReconnectBox(const std::string& text);
    void closeReconnectBox();
    std::string currentHost() const;

    SessionShell& m_shell;
    SessionRunner* m_runner;
    char** m_argv;
    int m_argc;
    tagSC_ClientConnectInfo& m_info;

    std::string m_hostList;
    int m_defaultPort;
    bool m_compression;
    int m_reconnectAttempts;

    HostTable m_hosts;
    // The list held several hosts when last collected; cleared when a drop puts the loop in
    // ask mode.
    bool m_severalHosts = false;
    const char* m_currentHost = nullptr;
    int m_currentPort = 491;
    unsigned long m_messageId = 30039;  // IDS_CONNECTION_FAILED
    unsigned long m_contactId = 0;
    unsigned long m_boxType = 16;
    int m_boxAnswer = 2;
    bool m_askMode = false;
    bool m_dialogUsed = false;
    bool m_dropped = false;
    unsigned long m_lastStatus = 0;
    unsigned long m_result = 0;
    // Shared with the reconnect box, which runs on the main thread: reached through atomic_ref.
    alignas(std::atomic_ref<int>::required_alignment) int m_reconnectCounter = 0;
};
