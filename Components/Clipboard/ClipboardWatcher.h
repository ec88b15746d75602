#pragma once
// The pasteboard side's process-wide state and threads: the start-up thread that each host
// init request starts, the watcher that looks at the pasteboard once a second, posts new
// contents to the host and fetches the host's announced contents, the client's last contents
// as taken from the pasteboard, and the conversions between them and the host's formats.
//
// Locks: the data lock guards the client's last contents and the change count, the check lock
// the watcher's run flag and the server-check flag and format; the check lock is taken inside the
// data lock or alone, never the other way round. The pasteboard is never called under the data
// lock, since its calls wait for the main thread: the watcher fetches, then locks and compares.
//
// Each watcher thread has its own stop signal, which ends its pause and its waits for the main
// thread; a watcher held up by a silent host is let go after a bounded wait and ends by itself.

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "jutl/Signal.h"
#include "platform/pasteboard/Pasteboard.h"

class IGenericClipboard;

class ClipboardWatcher {
public:
    // How long the watcher pauses between two rounds.
    static constexpr unsigned int PauseMilliseconds = 1000;
    // How long CloseClipboardThread waits for the watcher before letting it go.
    static constexpr unsigned int CloseMilliseconds = 2000;

    // The process's watcher over the general pasteboard.
    static ClipboardWatcher& instance();

    explicit ClipboardWatcher(Pasteboard& pasteboard);
    // Stops the threads, waiting without bound for a watcher that was let go.
    ~ClipboardWatcher();
    ClipboardWatcher(ClipboardWatcher const&) = delete;
    ClipboardWatcher& operator=(ClipboardWatcher const&) = delete;

    // Starts the start-up thread for a host init request (initClientThread with the peer). The
    // thread holds a reference to the peer from here to its end; the caller holds one meanwhile.
    void startClient(IGenericClipboard* peer);
    // Sends the host's init-server request unless the peer carries the host flag, makes the
    // peer the process's peer, and on the first start posts kind 0 and starts the watcher. The
    // locks and the pasteboard exist as long as the watcher, so a stop never takes them away.
    void initClientThread(IGenericClipboard* peer);
    // Stops the start-up thread and the watcher; the next start begins anew.
    void stop();

    void StartClipboardChecker();
    // Stops the watcher and waits for it at most CloseMilliseconds; true when it ended, false
    // when it was let go to end by itself (a host that does not answer holds it up).
    bool CloseClipboardThread();
    bool DoClipboardCheck();
    void SetDoClipboardCheck(bool check);
    bool isWatching();

    // Posts one pasteboard kind to the host through the peer (kind 0: a post without arrays,
    // which the component refuses).
    void PostFormat(unsigned int kind);
    // Posts an empty list of formats: the host's clipboard holds nothing of the client's.
    void PostEmpty();
    // The host announced contents: has the watcher fetch the last format of the list that maps
    // to a pasteboard kind, Unicode text before plain text whatever their order. The pasteboard
    // keeps its contents until the fetched ones are converted.
    void postServerFormats(unsigned int const* formats, int count);
    void NotifyServerData(unsigned int kind);
    // The server-check flag and its kind, clearing the flag.
    bool CheckServerData(unsigned int& kind);

    // The client's last contents in the host's format (1, 8 or 13); empty when they are of
    // another kind or there are none.
    std::vector<unsigned char> GetFullClipboardData(unsigned int format);
    // The pasteboard's contents of a kind in the client's form; false when it holds none.
    bool GetClipboardData(unsigned int kind, std::vector<unsigned char>& bytes, Signal* stop = nullptr);
    // Fetches the host's contents of a kind through the peer and puts them on the pasteboard in
    // place of its contents; contents that do not convert leave the pasteboard as it was, and
    // are logged.
    void SetServerData(unsigned int kind, Signal* stop = nullptr);
    // The kind of the client's last contents, 0 when none.
    unsigned int bufferKind();

    // One watcher round without its pause: looks at the pasteboard when its change count moved,
    // then fetches what the host announced. stop cuts its waits for the main thread short.
    void checkRound(Signal* stop = nullptr);

private:
    // One watcher thread's signals, shared with the thread.
    struct Run {
        Signal stop;    // ends the thread's pause and its waits for the main thread
        Signal ended;   // the thread's last step
    };
    // The pasteboard's first present kind in the order Unicode text, plain text, picture.
    struct Contents {
        unsigned int kind = 0;
        std::vector<unsigned char> bytes;
    };

    void ClipboardCheckerProc(Run& run);
    // Stores a change count newer than the stored one and tells whether it was newer. Counts only
    // grow, so one fetched before another thread stored a later one is left aside.
    bool noteChangeCount(long long count);
    std::optional<Contents> firstPresentContents(Signal* stop);
    // Takes the first present contents as the client's last ones and posts their kind to the
    // host when they differ from the last ones seen of that kind.
    void takeContents(Signal* stop);
    // Another program copied a text too large to take: the client's last contents are dropped
    // and the host's clipboard is emptied, so that a paste there gives no older text; logged.
    void withdrawContents();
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
    std::mutex m_threadLock;                        // the thread handles and runs
    std::thread m_startup;
    std::thread m_watcher;
    std::shared_ptr<Run> m_run;                     // the watcher's
    std::vector<std::shared_ptr<Run>> m_letGo;      // watchers let go, waited for at the end
};
