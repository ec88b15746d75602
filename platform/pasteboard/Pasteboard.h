#pragma once
// The desktop's general pasteboard: text and pictures go through the desktop's clipboard; a
// picture written here is also kept in this process. A change count tells readers whether the
// contents changed since they last looked; clearing makes a new count, writing after a clear does
// not. Where the desktop tells when the clipboard changed hands, a look asks it for the text only
// then; otherwise every look reads the text.
//
// Safe to use from several threads. Every call on the desktop's clipboard runs on the main
// thread (a main-thread call from other threads, waiting at most MainThreadBound ms or until the
// caller's stop signal is set) and never under the pasteboard's lock: a call fetches first, then
// takes the lock and compares. A call that does not reach the main thread changes nothing: a
// read sees no outside change, a write or clear reports its failure. The way to the main thread
// is the program's main-thread call, which the clipboard component installs when it starts
// (setMainThreadRunner); until one is installed, calls run on the caller's thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/pasteboard/DesktopText.h"
#include "platform/pasteboard/PasteboardImage.h"

class DesktopClipboard;
class Signal;

class Pasteboard {
public:
    // How long a call from another thread waits for the main thread.
    static constexpr unsigned int MainThreadBound = 1000;

    // Runs work on the main thread and returns true once it has run there; false, with work
    // never run, when ms pass first or stop (may be null) is set while waiting.
    using MainThreadRunner = bool (*)(std::function<void()> work, unsigned int ms, Signal* stop);
    // Installs the way every pasteboard reaches the main thread (null: the caller's thread).
    static void setMainThreadRunner(MainThreadRunner runner);
    // Runs work the way the pasteboard reaches the main thread, waiting at most MainThreadBound.
    static bool onMainThread(std::function<void()> work, Signal* stop = nullptr);

    // The pasteboard over SDL's clipboard.
    static Pasteboard& general();

    explicit Pasteboard(DesktopClipboard& desktop);
    Pasteboard(Pasteboard const&) = delete;
    Pasteboard& operator=(Pasteboard const&) = delete;

    // The current change count; a text or picture that another program put on the clipboard
    // since the last look counts as a change (and replaces any picture kept here).
    long long changeCount(Signal* stop = nullptr);
    // Empties the pasteboard and returns its new change count; the count stays when the
    // desktop's clipboard could not be emptied.
    long long clearContents(Signal* stop = nullptr);
    // The text (UTF-8) when the pasteboard holds text.
    std::optional<std::string> readString(Signal* stop = nullptr);
    // The text as the desktop gives it: also tells a text that another program offers but that
    // is too large to take (then with no text) from an empty clipboard.
    DesktopText readText(Signal* stop = nullptr);
    // The picture when the pasteboard holds one: the one written here, or one that another
    // program offers.
    std::optional<PasteboardImage> readImage(Signal* stop = nullptr);
    // False when the text did not reach the desktop's clipboard.
    bool writeString(std::string const& text, Signal* stop = nullptr);
    // Keeps the picture and offers it to other programs where the desktop carries pictures.
    void writeImage(PasteboardImage const& image, Signal* stop = nullptr);

private:
    // What the main thread saw on the desktop's clipboard, numbered in the order the main thread
    // ran the calls, so a later look is never undone by an earlier one that took the lock last.
    struct Look {
        DesktopText text;
        bool outside = false;   // another program took the clipboard since the last look
        unsigned long long number = 0;
    };
    // What a look writes first.
    struct Write {
        std::string const* text = nullptr;
        PasteboardImage const* image = nullptr;
    };

    // Looks at the desktop's clipboard on the main thread, after the write.
    std::optional<Look> look(Write write, Signal* stop);
    // Takes the look's text as the known one unless a later look was taken already; returns
    // whether the text differs from the known one, or another program left the clipboard
    // without text (a picture of its own, or nothing). Call with the lock held.
    bool takeLook(Look const& look);
    // Counts a text that someone else put on the clipboard. Call with the lock held.
    void noticeOutsideChange(std::optional<Look> const& look);

    DesktopClipboard& m_desktop;
    unsigned long long m_looksTaken = 0;   // main thread only
    DesktopText m_lookedText;              // main thread only: the text the last look read

    std::mutex m_lock;
    long long m_changeCount = 0;
    DesktopText m_knownText;               // the text as last seen or written here
    unsigned long long m_knownLook = 0;    // the number of the look that gave it
    std::optional<PasteboardImage> m_image;
};
