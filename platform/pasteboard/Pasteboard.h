#pragma once
// The desktop's general pasteboard: text goes through the desktop's clipboard, pictures are kept
// in this process. A change count tells readers whether the contents changed since they last
// looked; clearing makes a new count, writing after a clear does not.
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

class DesktopClipboard;
class Signal;

// A picture as 8-bit red, green, blue and alpha per pixel, the top row first.
struct PasteboardImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool operator==(PasteboardImage const&) const = default;
};

class Pasteboard {
public:
    // How long a call from another thread waits for the main thread.
    static constexpr unsigned int MainThreadBound = 1000;

    // Runs work on the main thread and returns true once it has run there; false, with work
    // never run, when ms pass first or stop (may be null) is set while waiting.
    using MainThreadRunner = bool (*)(std::function<void()> work, unsigned int ms, Signal* stop);
    // Installs the way every pasteboard reaches the main thread (null: the caller's thread).
    static void setMainThreadRunner(MainThreadRunner runner);

    // The pasteboard over SDL's clipboard.
    static Pasteboard& general();

    explicit Pasteboard(DesktopClipboard& desktop);
    Pasteboard(Pasteboard const&) = delete;
    Pasteboard& operator=(Pasteboard const&) = delete;

    // The current change count; a text that another program put on the clipboard since the last
    // look counts as a change (and replaces any picture kept here).
    long long changeCount(Signal* stop = nullptr);
    // Empties the pasteboard and returns its new change count; the count stays when the
    // desktop's clipboard could not be emptied.
    long long clearContents(Signal* stop = nullptr);
    // The text (UTF-8) when the pasteboard holds text.
    std::optional<std::string> readString(Signal* stop = nullptr);
    // The picture when the pasteboard holds one.
    std::optional<PasteboardImage> readImage(Signal* stop = nullptr);
    // False when the text did not reach the desktop's clipboard.
    bool writeString(std::string const& text, Signal* stop = nullptr);
    void writeImage(PasteboardImage const& image, Signal* stop = nullptr);

private:
    // What the main thread saw on the desktop's clipboard, numbered in the order the main thread
    // ran the calls, so a later look is never undone by an earlier one that took the lock last.
    struct Look {
        std::string text;
        unsigned long long number = 0;
    };

    // Looks at the desktop's clipboard on the main thread, after setting its text when given.
    std::optional<Look> look(std::string const* setText, Signal* stop);
    // Takes the look's text as the known one unless a later look was taken already; returns
    // whether the text differs from the known one. Call with the lock held.
    bool takeLook(Look const& look);
    // Counts a text that someone else put on the clipboard. Call with the lock held.
    void noticeOutsideChange(std::optional<Look> const& look);

    DesktopClipboard& m_desktop;
    unsigned long long m_looksTaken = 0;   // main thread only

    std::mutex m_lock;
    long long m_changeCount = 0;
    std::string m_knownText;               // the text as last seen or written here
    unsigned long long m_knownLook = 0;    // the number of the look that gave it
    std::optional<PasteboardImage> m_image;
};
