/*
 * Keeps a counted picture of the desktop clipboard for callers on several threads. Reads and
 * writes go through look, which makes the desktop calls through onMainThread and returns a
 * numbered snapshot; the caller then takes m_lock and merges it with takeLook. The lock is not
 * held while waiting for the main thread. So m_lookedText and m_looksTaken belong to the work run
 * there, while the known text, the image and the change count belong to the lock.
 */
#include "platform/pasteboard/Pasteboard.h"

#include "platform/pasteboard/DesktopClipboard.h"

#include <atomic>

namespace {
std::atomic<Pasteboard::MainThreadRunner> g_mainThreadRunner{nullptr};
}

void Pasteboard::setMainThreadRunner(MainThreadRunner runner)
{
    g_mainThreadRunner.store(runner);
}

bool Pasteboard::onMainThread(std::function<void()> work, Signal* stop)
{
    MainThreadRunner const runner = g_mainThreadRunner.load();
    // False means that the work did not run. Without a runner it runs on the calling thread and
    // stop is not looked at.
    if (runner != nullptr)
        return runner(std::move(work), MainThreadBound, stop);
    work();
    return true;
}

Pasteboard& Pasteboard::general()
{
    // Never destroyed: threads may still look at it while the program exits.
    static Pasteboard* pasteboard = new Pasteboard(DesktopClipboard::sdl());
    return *pasteboard;
}

Pasteboard::Pasteboard(DesktopClipboard& desktop) : m_desktop(desktop) {}

std::optional<Pasteboard::Look> Pasteboard::look(Write write, Signal* stop)
{
    Look seen;
    bool written = true;
    // The call's wait ends only once the work has run or will never run, so seen and written
    // are not touched after it returns.
    bool const ran = onMainThread(
        [&] {
            if (write.text != nullptr)
                written = m_desktop.setText(*write.text);
            if (write.image != nullptr)
                m_desktop.setImage(*write.image);
            // Asked after the write, so that a change made by the write can be taken with this
            // look and not by a later one.
            DesktopClipboard::Changes const changes = m_desktop.takeChanges();
            // The text is fetched again only when it may differ: the desktop cannot tell,
            // something changed, this look wrote text, or it is the first look. Otherwise the last
            // text is reused.
            if (!changes.known || changes.any || write.text != nullptr || m_looksTaken == 0)
                m_lookedText = m_desktop.text();
            seen.text = m_lookedText;
            seen.outside = changes.outside;
            seen.number = ++m_looksTaken;
        },
        stop);
    if (!ran || !written)
        return std::nullopt;
    return seen;
}

bool Pasteboard::takeLook(Look const& look)
{
    // Looks can reach the lock out of order: once look 5 is merged, look 4 is stale and must not
    // bring back older text.
    if (look.number < m_knownLook)
        return false;
    m_knownLook = look.number;
    // The same text is no change, except when another program took the clipboard and it has no
    // text: it may then hold a new picture, which comparing texts cannot show.
    if (look.text == m_knownText)
        return look.outside && look.text.utf8.empty();
    m_knownText = look.text;
    return true;
}

void Pasteboard::noticeOutsideChange(std::optional<Look> const& look)
{
    // A look that did not happen leaves the image and the count as they were.
    if (look && takeLook(*look)) {
        m_image.reset();
        ++m_changeCount;
    }
}

long long Pasteboard::changeCount(Signal* stop)
{
    std::optional<Look> seen = look({}, stop);
    std::lock_guard<std::mutex> guard(m_lock);
    noticeOutsideChange(seen);
    return m_changeCount;
}

long long Pasteboard::clearContents(Signal* stop)
{
    std::string const empty;
    std::optional<Look> seen = look({&empty, nullptr}, stop);
    std::lock_guard<std::mutex> guard(m_lock);
    if (!seen)
        return m_changeCount;
    // The result does not matter, as clearing raises the count by one in either case.
    takeLook(*seen);
    m_image.reset();
    return ++m_changeCount;
}

DesktopText Pasteboard::readText(Signal* stop)
{
    std::optional<Look> seen = look({}, stop);
    std::lock_guard<std::mutex> guard(m_lock);
    noticeOutsideChange(seen);
    // When the look failed this is the text known from before.
    return m_knownText;
}

std::optional<std::string> Pasteboard::readString(Signal* stop)
{
    DesktopText text = readText(stop);
    if (text.utf8.empty())
        return std::nullopt;
    return std::move(text.utf8);
}

std::optional<PasteboardImage> Pasteboard::readImage(Signal* stop)
{
    std::optional<Look> seen = look({}, stop);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Has to come before the test of m_image, so that a picture of our own that another
        // program has replaced is dropped first.
        noticeOutsideChange(seen);
        if (m_image)
            return m_image;
    }
    std::optional<PasteboardImage> offered;
    if (!onMainThread([&] { offered = m_desktop.image(); }, stop))
        return std::nullopt;
    return offered;
}

bool Pasteboard::writeString(std::string const& text, Signal* stop)
{
    std::optional<Look> seen = look({&text, nullptr}, stop);
    if (!seen)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // Recording our own text keeps the next look from taking it for an outside change; the count
    // stays as it is.
    takeLook(*seen);
    return true;
}

void Pasteboard::writeImage(PasteboardImage const& image, Signal* stop)
{
    std::optional<Look> seen = look({nullptr, &image}, stop);
    std::lock_guard<std::mutex> guard(m_lock);
    // Writing is no change, though the picture may take the text's place on the desktop.
    if (seen)
        takeLook(*seen);
    // Kept even when the look failed, so readImage can still return it here.
    m_image = image;
}
