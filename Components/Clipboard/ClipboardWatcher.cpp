/*
 * Keeps the desktop's pasteboard and the host's clipboard in step, with the work of both
 * directions done in the rounds of one watcher thread. Towards the host, a moved change count
 * leads to a read, a comparison with what was last seen and a post of the format alone; the bytes
 * stay in a buffer until GetFullClipboardData is asked for them. From the host, an announcement
 * only sets a flag and a kind, and the next round fetches and writes the contents. The peer must
 * be set before anything is posted, as posts without one are dropped.
 */
#include "Components/Clipboard/ClipboardWatcher.h"

#include <algorithm>

#include "Components/Clipboard/ClipboardBitmap.h"
#include "Components/Clipboard/ClipboardFormats.h"
#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardMessages.h"
#include "Components/Clipboard/IGenericClipboard.h"

using namespace clipboard;

ClipboardWatcher& ClipboardWatcher::instance()
{
    // Never destroyed: its threads may still run while the program exits.
    static ClipboardWatcher* watcher = new ClipboardWatcher(Pasteboard::general());
    return *watcher;
}

ClipboardWatcher::ClipboardWatcher(Pasteboard& pasteboard) : m_pasteboard(pasteboard) {}

ClipboardWatcher::~ClipboardWatcher()
{
    // This comes first because it may itself add a run to m_letGo, which the loop below has to
    // wait for.
    stop();
    // A watcher that was let go still uses this object until its last step.
    std::lock_guard<std::mutex> guard(m_threadLock);
    for (std::shared_ptr<Run> const& run : m_letGo)
        run->ended.wait();
}

void ClipboardWatcher::finish(std::thread& thread)
{
    if (!thread.joinable())
        return;
    // A thread cannot join itself, and a std::thread destroyed while joinable ends the program, so
    // the handle is detached when start-up code gets here on its own thread.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void ClipboardWatcher::startClient(IGenericClipboard* peer)
{
    std::thread previous;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        // The handle is moved out under the lock but joined after it is released: the start-up
        // thread takes m_threadLock itself in StartClipboardChecker, so joining it with the lock
        // held would deadlock.
        previous = std::move(m_startup);
    }
    finish(previous);
    // The thread holds the peer for its whole run. The peer may release itself in the middle (a
    // session that drops while the init-server request goes out), and that lets its owner's
    // reference go; the thread's own is then the last, given back after the thread's last use.
    if (peer != nullptr)
        peer->addReference();
    std::lock_guard<std::mutex> guard(m_threadLock);
    m_startup = std::thread([this, peer] {
        initClientThread(peer);
        if (peer != nullptr)
            peer->removeReference();
    });
}

void ClipboardWatcher::initClientThread(IGenericClipboard* peer)
{
    if (peer == nullptr)
        return;
    if (!peer->m_hostFlag.load())
        peer->initServer();
    // PostFormat and SetServerData find the peer through GetPeer, so it has to be in place before
    // the first post and before the watcher's first round.
    SetPeer(peer);
    if (IsFirstClientInit()) {
        SetFirstClientInit(false);
        PostFormat(0);
        StartClipboardChecker();
    }
}

void ClipboardWatcher::stop()
{
    std::thread startup;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        startup = std::move(m_startup);
    }
    // The start-up thread is finished before the watcher is closed, since it may be about to start
    // one; in the other order that watcher would outlive the stop.
    finish(startup);
    CloseClipboardThread();
}

void ClipboardWatcher::StartClipboardChecker()
{
    CloseClipboardThread();
    // Set only after CloseClipboardThread, which clears it when it stops a watcher. The flag is
    // shared by successive watchers, so one that was let go could read true again here; its own
    // Run's stop signal is what ends it.
    SetDoClipboardCheck(true);
    auto run = std::make_shared<Run>();
    std::lock_guard<std::mutex> guard(m_threadLock);
    m_run = run;
    // The lambda keeps its own shared pointer, so the signals stay valid for the thread after
    // m_run has been moved away.
    m_watcher = std::thread([this, run] {
        ClipboardCheckerProc(*run);
        run->ended.set();
    });
}

bool ClipboardWatcher::CloseClipboardThread()
{
    std::thread watcher;
    std::shared_ptr<Run> run;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        watcher = std::move(m_watcher);
        run = std::move(m_run);
    }
    if (!watcher.joinable())
        return true;
    SetDoClipboardCheck(false);
    run->stop.set();
    // The watcher cannot wait for its own end, so a call from its own thread goes straight to
    // letting go. Otherwise a wait result of 0 means ended was set, and the join has only the
    // thread's exit left to wait for.
    if (watcher.get_id() != std::this_thread::get_id() && run->ended.wait(CloseMilliseconds) == 0) {
        watcher.join();
        return true;
    }
    watcher.detach();
    std::lock_guard<std::mutex> guard(m_threadLock);
    // Runs that have ended since are dropped here, so the list does not grow with each watcher let
    // go.
    std::erase_if(m_letGo, [](std::shared_ptr<Run> const& gone) { return gone->ended.wait(0) == 0; });
    m_letGo.push_back(std::move(run));
    return false;
}

bool ClipboardWatcher::isWatching()
{
    std::lock_guard<std::mutex> guard(m_threadLock);
    // Tells whether a handle is held, not whether the loop still runs: after
    // SetDoClipboardCheck(false) alone the thread ends, yet this stays true until
    // CloseClipboardThread takes the handle.
    return m_watcher.joinable();
}

bool ClipboardWatcher::DoClipboardCheck()
{
    std::lock_guard<std::recursive_mutex> guard(m_checkLock);
    return m_doClipboardCheck;
}

void ClipboardWatcher::SetDoClipboardCheck(bool check)
{
    std::lock_guard<std::recursive_mutex> guard(m_checkLock);
    m_doClipboardCheck = check;
}

void ClipboardWatcher::PostFormat(unsigned int kind)
{
    IGenericClipboard* peer = GetPeer();
    if (peer == nullptr)
        return;
    unsigned int format = MacToWinClipboardFormat(kind);
    if (format == 0) {
        peer->postFormats(nullptr, nullptr, 0);
        return;
    }
    wchar_t const* name = nullptr;
    peer->postFormats(&format, &name, 1);
}

void ClipboardWatcher::PostEmpty()
{
    IGenericClipboard* peer = GetPeer();
    if (peer == nullptr)
        return;
    // Both pointers are real although the count is 0, because the component refuses a post without
    // arrays, which is what PostFormat sends for format 0.
    unsigned int const none = 0;
    wchar_t const* noName = nullptr;
    peer->postFormats(&none, &noName, 0);
}

bool ClipboardWatcher::noteChangeCount(long long count)
{
    std::lock_guard<std::recursive_mutex> guard(m_dataLock);
    // With 7 stored, a count of 7 or 6 is left aside and 8 is stored. The stored count starts at
    // 0, so the first round takes what is already on the pasteboard if its count is positive.
    if (count <= m_changeCount)
        return false;
    m_changeCount = count;
    return true;
}

void ClipboardWatcher::postServerFormats(unsigned int const* formats, int count)
{
    // The last format of the list that maps to a kind is fetched, but plain text never takes
    // the place of Unicode text, which carries every character.
    unsigned int chosen = 0;
    for (int i = 0; formats != nullptr && i < count; ++i) {
        unsigned int kind = WinToMacClipboardFormat(formats[i]);
        if (kind != 0 && !(kind == MacText && chosen == MacUnicodeText))
            chosen = kind;
    }
    if (chosen != 0)
        NotifyServerData(chosen);
}

void ClipboardWatcher::NotifyServerData(unsigned int kind)
{
    std::lock_guard<std::recursive_mutex> guard(m_checkLock);
    // There is one slot: a second announcement before the next round replaces the first, and only
    // the later kind is fetched.
    m_doServerCheck = true;
    m_serverKind = kind;
}

bool ClipboardWatcher::CheckServerData(unsigned int& kind)
{
    std::lock_guard<std::recursive_mutex> guard(m_checkLock);
    bool set = m_doServerCheck;
    kind = m_serverKind;
    // Cleared under the same lock as the read, so an announcement arriving afterwards sets it
    // again for the next round.
    m_doServerCheck = false;
    return set;
}

unsigned int ClipboardWatcher::bufferKind()
{
    std::lock_guard<std::recursive_mutex> guard(m_dataLock);
    return m_bufferKind;
}

std::vector<unsigned char> ClipboardWatcher::GetFullClipboardData(unsigned int format)
{
    std::lock_guard<std::recursive_mutex> guard(m_dataLock);
    unsigned int kind = WinToMacClipboardFormat(format);
    // The buffer holds one kind at a time and is not converted to another: plain text asked for
    // while Unicode text is held gives nothing.
    if (kind == 0 || kind != m_bufferKind || m_bufferData.empty())
        return {};
    switch (kind) {
    case MacText: {
        std::string text = MacToWinStringConvert(std::string(m_bufferData.begin(), m_bufferData.end()));
        return std::vector<unsigned char>(text.begin(), text.end());
    }
    case MacUnicodeText:
        return unitsToBytes(MacToWinUnicodeStringConvert(bytesToUnits(m_bufferData)));
    default:
        // Pictures were already turned into DIB bytes by GetClipboardData.
        return m_bufferData;
    }
}

bool ClipboardWatcher::GetClipboardData(unsigned int kind, std::vector<unsigned char>& bytes, Signal* stop)
{
    if (kind == MacPicture) {
        std::optional<PasteboardImage> image = m_pasteboard.readImage(stop);
        if (!image)
            return false;
        bytes = imageToDib(*image);
        return !bytes.empty();
    }
    std::optional<std::string> text = m_pasteboard.readString(stop);
    if (!text)
        return false;
    if (kind == MacUnicodeText) {
        std::u16string units = utf8ToUtf16(*text);
        // The terminating zero is part of the contents: "ab" becomes three units, and an empty
        // text still gives the terminator, so its bytes are not taken for missing ones.
        units.push_back(0);
        bytes = unitsToBytes(units);
        return true;
    }
    if (kind == MacText) {
        std::string plain = utf8ToWindows1252(*text);
        bytes.assign(plain.begin(), plain.end());
        bytes.push_back(0);
        return true;
    }
    return false;
}

void ClipboardWatcher::SetServerData(unsigned int kind, Signal* stop)
{
    IGenericClipboard* peer = GetPeer();
    if (peer == nullptr)
        return;
    std::vector<unsigned char> data;
    // The stop signal does not reach this call, so a host that is slow to answer can hold the
    // watcher here beyond CloseMilliseconds.
    if (!peer->getData(MacToWinClipboardFormat(kind), nullptr, data) || data.empty())
        return;
    std::optional<std::string> text;
    std::optional<PasteboardImage> image;
    if (kind == MacUnicodeText) {
        text = utf16ToUtf8(WinToMacUnicodeStringConvert(bytesToUnits(data)));
    } else if (kind == MacText) {
        text = windows1252ToUtf8(WinToMacStringConvert(std::string(data.begin(), data.end())));
    } else if (kind == MacPicture) {
        PasteboardImage picture;
        if (Clipboard_DIBToIMG(data, picture))
            image = std::move(picture);
    }
    if (!text && !image) {
        std::wstring const why = L"The host's clipboard item in format " +
                                 std::to_wstring(MacToWinClipboardFormat(kind)) + L" (" +
                                 std::to_wstring(data.size()) +
                                 L" bytes) could not be converted; the local clipboard is left as it was";
        CLIPBOARD_LogMessageString(why.c_str(), Warning);
        return;
    }
    // The count of the client's own clear, so the watcher does not post this write back.
    long long count = m_pasteboard.clearContents(stop);
    if (text)
        m_pasteboard.writeString(*text, stop);
    if (image)
        m_pasteboard.writeImage(*image, stop);
    // If another program copied since the clear, its count is higher than this one, so the next
    // round still takes its contents.
    noteChangeCount(count);
}

std::optional<ClipboardWatcher::Contents> ClipboardWatcher::firstPresentContents(Signal* stop)
{
    // Both text kinds read the same string, so plain text is tried only after the read for Unicode
    // text gave nothing.
    for (unsigned int kind : {MacUnicodeText, MacText, MacPicture}) {
        Contents contents{kind, {}};
        if (GetClipboardData(kind, contents.bytes, stop))
            return contents;
    }
    return std::nullopt;
}

void ClipboardWatcher::withdrawContents()
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_dataLock);
        m_bufferKind = 0;
        m_bufferData.clear();
        // Whatever is copied next differs from what the host now holds.
        for (std::vector<unsigned char>& kept : m_lastSeen)
            kept.clear();
    }
    std::wstring const why = L"The text copied on this desktop is larger than " +
                             std::to_wstring(DesktopText::MaxBytes >> 20) +
                             L" MiB, the most the clipboard takes; the host's clipboard is emptied instead";
    CLIPBOARD_LogMessageString(why.c_str(), Warning);
    PostEmpty();
}

void ClipboardWatcher::takeContents(Signal* stop)
{
    std::optional<Contents> contents = firstPresentContents(stop);
    bool changed = false;
    if (contents) {
        std::lock_guard<std::recursive_mutex> guard(m_dataLock);
        // The kind is the index into an array of four, so the kind constants must stay below 4.
        changed = contents->bytes != m_lastSeen[contents->kind];
        if (changed) {
            // Copied before the move below empties contents->bytes.
            m_lastSeen[contents->kind] = contents->bytes;
            m_bufferKind = contents->kind;
            m_bufferData = std::move(contents->bytes);
        }
    }
    if (changed)
        PostFormat(contents->kind);
}

void ClipboardWatcher::checkRound(Signal* stop)
{
    // The count is stored before the contents are read, so a copy made during the read moves it
    // again and gets a round of its own.
    if (noteChangeCount(m_pasteboard.changeCount(stop))) {
        if (m_pasteboard.readText(stop).tooLarge)
            withdrawContents();
        else
            takeContents(stop);
    }
    unsigned int kind = 0;
    if (CheckServerData(kind))
        SetServerData(kind, stop);
}

void ClipboardWatcher::ClipboardCheckerProc(Run& run)
{
    while (DoClipboardCheck() && run.stop.wait(0) != 0) {
        checkRound(&run.stop);
        // The pause comes on top of the time the round took; the stop signal cuts it short.
        run.stop.wait(PauseMilliseconds);
    }
    std::lock_guard<std::recursive_mutex> guard(m_dataLock);
    // The next watcher has nothing to compare with, but m_changeCount and the buffer stay: it
    // reads the pasteboard only once the count moves, and the host can still fetch the last
    // contents.
    for (std::vector<unsigned char>& kept : m_lastSeen)
        kept.clear();
}
