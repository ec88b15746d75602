#pragma once
// Pictures over the X11 CLIPBOARD selection, on a connection of its own: offers a picture to
// other programs as image/png and image/bmp (TARGETS, TIMESTAMP, INCR for pictures larger than
// the server's request size), reads image/png or image/bmp from another owner, and tells from
// XFixes owner-change events whether the selection changed hands. Texts too large for the one
// request in which SDL's clipboard would store and serve them are offered here too, by INCR, and
// the texts of other programs are read here, INCR included, which SDL's clipboard does not read.
//
// Threads: every Xlib call on the connection runs under its lock; callers run it on the main
// thread, with the desktop's other clipboard calls. A serving thread watches the connection and
// hands the answering of other programs' requests to the main thread through onMainThread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pasteboard/DesktopText.h"
#include "platform/pasteboard/PasteboardImage.h"

struct _XDisplay;
union _XEvent;

class X11ClipboardPictures {
public:
    // Runs work on the main thread; false when it did not run there.
    using MainThreadRunner = std::function<bool(std::function<void()> work)>;

    // How long a read waits for each answer of the owner.
    static constexpr int AnswerMilliseconds = 1000;
    // How long a whole transfer in pieces may take: an owner that sends its pieces slowly holds
    // the thread that reads them for no longer (128 MiB in pieces takes about 2 s).
    static constexpr int TransferMilliseconds = 20000;
    // The largest picture file or text taken from another program.
    static constexpr std::size_t MaxFileBytes = DesktopText::MaxBytes;

    // A connection to $DISPLAY; null when there is none or it lacks XFixes.
    static std::unique_ptr<X11ClipboardPictures> open(MainThreadRunner onMainThread);
    ~X11ClipboardPictures();
    X11ClipboardPictures(X11ClipboardPictures const&) = delete;
    X11ClipboardPictures& operator=(X11ClipboardPictures const&) = delete;

    // Takes the selection with the picture; false when it is malformed or the server refused.
    bool offer(PasteboardImage const& image);
    // The largest text (UTF-8 bytes) that one request of the server carries whole: SDL's
    // clipboard stores and serves a text in one request each, so a larger one comes here.
    std::size_t largestWholeText() const { return m_largestWhole; }
    // Takes the selection with the text (UTF-8), offered as UTF8_STRING and the text targets
    // that SDL offers; false when the server refused.
    bool offerText(std::string const& text);
    // Whether this connection holds the selection.
    bool owns();
    // The text that this connection offers; empty when it holds a picture or nothing.
    std::string text();
    // Notes the current owner as one of this process (SDL's clipboard window after it took the
    // selection for text): its changes are no outside change, and it is never asked for pictures.
    void noteInProcessOwner();
    // Whether the selection changed hands since the last call (any owner), and whether a
    // program outside this process took it or it was left without owner.
    struct Changes {
        bool any = false;
        bool outside = false;
    };
    Changes takeChanges();
    // The picture that another program offers, image/png before image/bmp; none when the owner
    // is this process, offers neither, answers with a malformed or too large file, or is silent.
    std::optional<PasteboardImage> read();
    // The text (UTF8_STRING, up to its first zero byte) that a program outside this process
    // offers, whole or in pieces (INCR): empty when it offers none or is silent, tooLarge past
    // MaxFileBytes (what the owner still sends of it is then dropped as it comes). None when
    // nobody or this process owns the selection: SDL's clipboard reads those texts.
    std::optional<DesktopText> readText();
    // Answers what other programs asked (their requests and INCR steps), without waiting.
    void serve();

private:
    struct Atoms;
    struct Transfer;
    struct Conversion;

    using Id = unsigned long;   // Xlib's Window, Atom and Time
    using Bytes = std::shared_ptr<std::vector<unsigned char> const>;
    // One target of what this connection offers: the property's type and the bytes.
    struct Offer {
        Id target;
        Id type;
        Bytes data;
    };

    X11ClipboardPictures(_XDisplay* display, int xfixesEvent, MainThreadRunner onMainThread);

    void serveLocked();
    void handle(_XEvent const& event);
    void answerRequest(_XEvent const& event);
    void continueTransfer(_XEvent const& event);
    void noteOwnerChange(_XEvent const& event);
    // Waits for an event that the predicate accepts, handling others; false after ms.
    bool waitFor(std::function<bool(_XEvent const&)> const& accept, _XEvent& found, int ms);
    // The owner of the selection when it is outside this process; None otherwise.
    Id outsideOwner();
    // The selection converted to the target, INCR included; TooLarge past MaxFileBytes, or when
    // the owner announces more, after which the owner's further pieces are dropped as they come.
    Conversion convert(Id target);
    // Reads and deletes the window's transfer property; TooLarge when it holds more than one
    // read takes (MaxFileBytes + 4 bytes).
    Conversion takeProperty();
    // Drops one piece of a transfer that was given up; the owner's empty piece ends the drain.
    void dropPiece();
    // A server time for taking the selection (a property change's time stamp).
    std::optional<Id> serverTime();
    // Takes the selection with these offers in place of earlier ones, text the offered text
    // (null for a picture); false when refused.
    bool take(std::vector<Offer> offers, Bytes text);
    void watchConnection();

    _XDisplay* m_display;
    int m_xfixesEvent;
    Id m_window = 0;
    std::unique_ptr<Atoms> m_atoms;
    std::size_t m_chunkBytes;
    std::size_t m_largestWhole;
    MainThreadRunner m_onMainThread;

    std::recursive_mutex m_lock;
    Id m_ownedSince = 0;
    bool m_owned = false;
    std::vector<Offer> m_offers;
    Bytes m_text;   // the offers' bytes when they are a text
    std::vector<Transfer> m_transfers;
    bool m_draining = false;   // a transfer to this window was given up past MaxFileBytes
    Id m_inProcessOwner = 0;
    Changes m_changes;

    int m_stopPipe[2] = {-1, -1};
    std::thread m_watcher;
};
