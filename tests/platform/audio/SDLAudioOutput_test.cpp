// SDL's dummy audio driver: a device that pulls at its real pace and plays nothing.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/audio/AlertSound.h"
#include "platform/audio/SDLAudioOutput.h"

namespace {

class DummyDriver : public ::testing::Test {
protected:
    // Runs before each test body, so the variable is set before an output opens SDL audio; the
    // last argument replaces a value already in the environment.
    DummyDriver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

// Collects the buffers an output hands back. The lock guards the list, since callbacks can arrive
// while the test's own thread reads it.
struct Callbacks {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<AudioOutputBuffer*> played;

    static void onPlayed(void* self, AudioOutput*, AudioOutputBuffer* buffer)
    {
        auto* callbacks = static_cast<Callbacks*>(self);
        std::lock_guard<std::mutex> guard(callbacks->lock);
        callbacks->played.push_back(buffer);
        callbacks->arrived.notify_all();
    }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The condition is checked before sleeping too, so callbacks that came before this call
        // count. False means that ten seconds passed with fewer than count buffers back.
        return arrived.wait_for(guard, std::chrono::seconds(10), [&] { return played.size() >= count; });
    }
};

TEST_F(DummyDriver, BuffersAreCalledBackInOrderOnceEachIsPlayed)
{
    Callbacks callbacks;
    std::unique_ptr<AudioOutput> output = SDLAudioOutput::newOutput(44100, 2, &Callbacks::onPlayed, &callbacks);
    ASSERT_NE(output, nullptr);
    std::vector<AudioOutputBuffer*> buffers;
    for (int i = 0; i < 3; ++i) {
        AudioOutputBuffer* buffer = output->allocateBuffer(4096);
        ASSERT_NE(buffer, nullptr);
        buffer->byteSize = 4096;
        buffers.push_back(buffer);
    }
    // A stereo frame of 16-bit samples takes 4 bytes, and 4095 = 1023 * 4 + 3. The refused buffer
    // stays usable: it is queued below once its size is right.
    buffers[0]->byteSize = 4095;  // part of a frame
    EXPECT_FALSE(output->enqueue(buffers[0]));
    buffers[0]->byteSize = 8192;  // more than it holds
    EXPECT_FALSE(output->enqueue(buffers[0]));
    buffers[0]->byteSize = 4096;
    output->setVolume(1.0f);
    ASSERT_TRUE(output->start());
    for (AudioOutputBuffer* buffer : buffers)
        ASSERT_TRUE(output->enqueue(buffer));
    ASSERT_TRUE(callbacks.waitFor(3));
    // All three queued buffers are back by now, so no further callback is due and the list is read
    // without the lock.
    EXPECT_EQ(callbacks.played, buffers);
    output->stop(false);
    output->dispose();
    // The size is valid again here, so it is the disposed output that refuses the buffer.
    EXPECT_FALSE(output->enqueue(buffers[0]));
}

TEST_F(DummyDriver, ImmediateStopDropsWhatIsQueuedWithoutCallbacks)
{
    Callbacks callbacks;
    std::unique_ptr<AudioOutput> output = SDLAudioOutput::newOutput(8000, 1, &Callbacks::onPlayed, &callbacks);
    ASSERT_NE(output, nullptr);
    std::vector<AudioOutputBuffer*> buffers;
    for (int i = 0; i < 20; ++i) {
        buffers.push_back(output->allocateBuffer(4096));
        buffers.back()->byteSize = 4096;
        // Buffers are accepted before start(), so the whole queue is in place when playback
        // begins.
        ASSERT_TRUE(output->enqueue(buffers.back()));
    }
    ASSERT_TRUE(output->start());  // 20 buffers hold about five seconds at 8000 Hz mono
    output->stop(true);
    size_t played;
    {
        std::lock_guard<std::mutex> guard(callbacks.lock);
        // Taken after the immediate stop has returned; the same count after dispose() shows that
        // neither a late callback nor the disposal hands back the dropped buffers.
        played = callbacks.played.size();
    }
    EXPECT_LT(played, 20u);
    output->dispose();
    std::lock_guard<std::mutex> guard(callbacks.lock);
    EXPECT_EQ(callbacks.played.size(), played);
}

TEST_F(DummyDriver, FormatsWithoutAnOutput)
{
    Callbacks callbacks;
    // Zero channels, nine channels, a zero rate and a missing callback each give a null output,
    // which callers must check for.
    EXPECT_EQ(SDLAudioOutput::newOutput(44100, 0, &Callbacks::onPlayed, &callbacks), nullptr);
    EXPECT_EQ(SDLAudioOutput::newOutput(44100, 9, &Callbacks::onPlayed, &callbacks), nullptr);
    EXPECT_EQ(SDLAudioOutput::newOutput(0, 2, &Callbacks::onPlayed, &callbacks), nullptr);
    EXPECT_EQ(SDLAudioOutput::newOutput(44100, 2, nullptr, nullptr), nullptr);
}

TEST_F(DummyDriver, AlertSoundStartsATone)
{
    EXPECT_TRUE(AlertSound());
    // The second call follows at once, so an alert just started must not make the next one fail.
    EXPECT_TRUE(AlertSound());
}

}  // namespace
