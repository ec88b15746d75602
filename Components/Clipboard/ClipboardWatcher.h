#pragma once
// The pasteboard side's process-wide state and threads: the start-up thread that each host
// init request starts, the watcher that looks at the pasteboard once a second, posts new
// contents to the host and fetches the host's announced contents, the client's last contents
// as taken from the pasteboard, and the conversions between them and the host's formats.
//
// Locks: the data lock guards the pasteboard and the client's last contents, the check lock the
// watcher's run flag and the server-check flag and format; the check lock is taken inside the
// data lock or alone, never the other way round.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/pasteboard/Pasteboard.h"

class IGenericClipboard;

class ClipboardWatcher {
public:
    // How long the watcher pauses between two rounds.
    static constexpr int PauseMilliseconds = 1000;

    // The process's watcher over the general pasteboard.
    static ClipboardWatcher& instance();

    explicit ClipboardWatcher(Pasteboard& pasteboard);
    // Stops the threads.
    ~ClipboardWatcher();
    ClipboardWatcher(ClipboardWatcher const&) = delete;
    ClipboardWatcher& operator=(ClipboardWatcher const&) = delete;

    // Starts the start-up thread for a host init request (initClientThread with the peer).
    void startClient(IGenericClipboard* peer);
    // Sends the host's init-server request unless the peer carries the host flag, makes the
    // peer the process's peer, and on the first start posts kind 0 and starts the watcher. The
    // locks and the pasteboard exist as long as the watcher, so a stop never takes them away.
    void initClientThread(IGenericClipboard* peer);
    // Stops the start-up thread and the watcher; the next start begins anew.
    void stop();

    void StartClipboardChecker();
    void CloseClipboardThread();
    bool DoClipboardCheck();
    void SetDoClipboardCheck(bool check);
    bool isWatching();

    // Posts one pasteboard kind to the host through the peer (kind 0: an empty post).
    void PostFormat(unsigned int kind);
    // The host announced contents: clears the pasteboard (remembering the new change count)
    // and has the watcher fetch the last format of the list that maps to a pasteboard kind,
    // Unicode text before plain text whatever their order.
    void postServerFormats(unsigned int const* formats, int count);
    void NotifyServerData(unsigned int kind);
    // The server-check flag and its kind, clearing the flag.
    bool CheckServerData(unsigned int& kind);

    // The client's last contents in the host's format (1, 8 or 13); empty when they are of
    // another kind or there are none.
    std::vector<unsigned char> GetFullClipboardData(unsigned int format);
    // The pasteboard's contents of a kind in the client's form; false when it holds none.
    bool GetClipboardData(unsigned int kind, std::vector<unsigned char>& bytes);
    // Fetches the host's contents of a kind through the peer and puts them on the pasteboard.
    void SetServerData(unsigned int kind);
    // The kind of the client's last contents, 0 when none.
    unsigned int bufferKind();

    // One watcher round without its pause: looks at the pasteboard when its change count moved,
    // then fetches what the host announced.
    void checkRound();

private:
    void ClipboardCheckerProc();
    void lookAtContents();
    // Joins a thread unless it is the calling one, which is let go instead.
    static void finish(std::thread& thread);

    Pasteboard& m_pasteboard;
    std::recursive_mutex m_dataLock;
    std::recursive_mutex m_checkLock;
    long long m_changeCount = 0;                    // last seen or caused by the client (data lock)
    unsigned int m_bufferKind = 0;                  // the client's last contents (data lock)
    std::vector<unsigned char> m_bufferData;
    std::vector<unsigned char> m_lastSeen[4];       // per kind, kept by the watcher (data lock)
    bool m_doClipboardCheck = true;                 // check lock
    bool m_doServerCheck = false;                   // check lock
    unsigned int m_serverKind = 0;                  // check lock
    std::mutex m_threadLock;                        // the two thread handles
    std::thread m_startup;
    std::thread m_watcher;
    std::mutex m_pauseLock;
    std::condition_variable m_pauseEnded;
};
