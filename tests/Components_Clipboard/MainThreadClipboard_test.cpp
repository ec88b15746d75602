// The pasteboard reaches the desktop's clipboard on the main thread only, and the watcher's stop
// is bounded whether the main thread or the host keeps it waiting. The test's own thread is the
// main thread (SdlVideoEnvironment registered the event types there).

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Components/Clipboard/ClipboardFormats.h"
#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardWatcher.h"
#include "jutl/Signal.h"
#include "platform/pasteboard/Pasteboard.h"
#include "tests/Components_Clipboard/support/MainThreadService.h"
#include "tests/Components_Clipboard/support/RecordingClipboard.h"
#include "tests/Components_Clipboard/support/RecordingDesktop.h"

namespace {

using namespace clipboard;

std::vector<unsigned char> unicodeBytes(std::u16string text)
{
    text.push_back(0);
    return unitsToBytes(text);
}

template <typename T>
bool ready(std::future<T> const& result)
{
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A host that answers a fetch of its contents only once the test releases it.
class SilentHost : public RecordingClipboard {
public:
    bool getData(unsigned int format, wchar_t const* name, std::vector<unsigned char>& data) override
    {
        asked.set();
        released.wait();
        return RecordingClipboard::getData(format, name, data);
    }
    Signal asked;
    Signal released;
};

class MainThreadClipboard : public ::testing::Test {
protected:
    ~MainThreadClipboard() override { SetPeer(nullptr); }

    // The host announces Unicode text (from the main thread, so the clear runs at once).
    void hostAnnounces(RecordingClipboard& host, std::u16string const& text)
    {
        host.contentsFormat = WinUnicodeText;
        host.contents = unicodeBytes(text);
        unsigned int format = WinUnicodeText;
        watcher->postServerFormats(&format, 1);
    }

    RecordingDesktop desktop;
    Pasteboard pasteboard{desktop};
    std::optional<ClipboardWatcher> watcher{std::in_place, pasteboard};
};

TEST_F(MainThreadClipboard, DesktopCallsRunOnlyOnTheMainThread)
{
    RecordingClipboard host;
    SetPeer(&host);
    desktop.copyElsewhere("copied");
    watcher->StartClipboardChecker();
    // The watcher's round posts the copied text, its desktop calls run here.
    ASSERT_TRUE(serviceMainThreadUntil([&] { return !host.posts().empty(); }));
    EXPECT_EQ(watcher->GetFullClipboardData(WinUnicodeText), unicodeBytes(u"copied"));

    // The host's contents reach the desktop through the watcher's next round.
    auto announced = std::async(std::launch::async, [&] { hostAnnounces(host, u"from host"); });
    ASSERT_TRUE(serviceMainThreadUntil([&] { return ready(announced) && desktop.contents() == "from host"; }));

    // Every use of the pasteboard from another thread waits for the main thread.
    auto written = std::async(std::launch::async, [&] { return pasteboard.writeString("other"); });
    ASSERT_TRUE(serviceMainThreadUntil([&] { return ready(written); }));
    EXPECT_TRUE(written.get());
    auto read = std::async(std::launch::async, [&] { return pasteboard.readString(); });
    ASSERT_TRUE(serviceMainThreadUntil([&] { return ready(read); }));
    EXPECT_EQ(read.get(), std::optional<std::string>("other"));
    EXPECT_TRUE(watcher->CloseClipboardThread());

    std::vector<std::thread::id> callers = desktop.callers();
    ASSERT_FALSE(callers.empty());
    for (std::thread::id caller : callers)
        EXPECT_EQ(caller, std::this_thread::get_id());
}

TEST_F(MainThreadClipboard, ACallThatDoesNotReachTheMainThreadChangesNothing)
{
    desktop.copyElsewhere("kept");
    long long count = pasteboard.changeCount();
    ASSERT_EQ(pasteboard.readString(), std::optional<std::string>("kept"));

    // The stop is set before the calls, so none of them waits for this thread.
    Signal stop;
    stop.set();
    desktop.copyElsewhere("newer");
    auto calls = std::async(std::launch::async, [&] {
        EXPECT_EQ(pasteboard.changeCount(&stop), count);
        EXPECT_EQ(pasteboard.readString(&stop), std::optional<std::string>("kept"));
        EXPECT_FALSE(pasteboard.writeString("lost", &stop));
        EXPECT_EQ(pasteboard.clearContents(&stop), count);
    });
    calls.get();
    EXPECT_EQ(desktop.contents(), "newer");
    // The main thread's own look sees the outside change.
    EXPECT_EQ(pasteboard.changeCount(), count + 1);
}

TEST_F(MainThreadClipboard, AWatcherWaitingForTheMainThreadStopsAtItsSignal)
{
    // With the host's contents announced, the round would wait for this thread in three calls
    // (the change count, the clear and the write), longer than the close waits; nothing here
    // serves them, so only the stop signal ends those waits.
    RecordingClipboard host;
    SetPeer(&host);
    hostAnnounces(host, u"never written");
    desktop.copyElsewhere("kept");
    watcher->StartClipboardChecker();
    EXPECT_TRUE(watcher->CloseClipboardThread());
    EXPECT_FALSE(watcher->isWatching());
    EXPECT_EQ(desktop.contents(), "kept");
}

TEST_F(MainThreadClipboard, ASilentHostsWatcherIsLetGoAndEndsByItself)
{
    SilentHost host;
    SetPeer(&host);
    hostAnnounces(host, u"too late");
    desktop.copyElsewhere("kept");
    watcher->StartClipboardChecker();
    ASSERT_TRUE(serviceMainThreadUntil([&] { return host.asked.wait(0) == 0; }));

    // The close gives up on the watcher while the host is still silent.
    EXPECT_FALSE(watcher->CloseClipboardThread());
    EXPECT_FALSE(watcher->isWatching());

    // Answered at last, the watcher ends without touching the pasteboard: its stop is set.
    host.released.set();
    watcher.reset();
    EXPECT_EQ(desktop.contents(), "kept");
}

}  // namespace
