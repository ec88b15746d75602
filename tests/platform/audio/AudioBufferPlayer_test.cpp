/*
 * Plays the audio device's part by hand: buffers of 16-bit samples go into an AudioBufferPlayer,
 * pull() takes samples out in chosen amounts, and onPlayed records the buffers handed back in the
 * order they come. No output object stands behind the player, so each test sets the pace itself
 * and can check samples, callbacks and the underrun count after every step. The tests own their
 * buffers; the player is given plain pointers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/AudioBufferPlayer.h"

namespace {

struct Played {
    std::vector<AudioOutputBuffer*> buffers;
};

void onPlayed(void* userData, AudioOutput*, AudioOutputBuffer* buffer)
{
    static_cast<Played*>(userData)->buffers.push_back(buffer);
}

std::unique_ptr<AudioOutputBuffer> bufferOf(std::vector<short> const& samples)
{
    // The size is in bytes, two for each sample.
    auto buffer = std::make_unique<AudioOutputBuffer>(static_cast<unsigned int>(samples.size() * 2));
    std::memcpy(buffer->data.get(), samples.data(), samples.size() * 2);
    buffer->byteSize = buffer->capacity;
    return buffer;
}

std::vector<short> pull(AudioBufferPlayer& player, int samples)
{
    // The fill value 99 shows up any sample the player leaves unwritten; silence has to arrive as
    // zeros.
    std::vector<short> out(static_cast<size_t>(samples), 99);
    player.pull(reinterpret_cast<unsigned char*>(out.data()), samples * 2);
    return out;
}

TEST(AudioBufferPlayer, PlaysBuffersInOrderAcrossPullsThenSilence)
{
    Played played;
    AudioBufferPlayer player(nullptr, &onPlayed, &played);
    auto a = bufferOf({1, 2, 3});
    auto b = bufferOf({4, 5});
    player.beginStream();
    player.enqueue(a.get());
    player.enqueue(b.get());
    EXPECT_EQ(pull(player, 2), (std::vector<short>{1, 2}));
    EXPECT_TRUE(played.buffers.empty());
    // This pull spans two buffers: 3 is the last sample of a, which is then called back, and 4 is
    // the first of b, which stays queued.
    EXPECT_EQ(pull(player, 2), (std::vector<short>{3, 4}));
    EXPECT_EQ(played.buffers, (std::vector<AudioOutputBuffer*>{a.get()}));
    EXPECT_EQ(pull(player, 4), (std::vector<short>{5, 0, 0, 0}));
    EXPECT_EQ(played.buffers, (std::vector<AudioOutputBuffer*>{a.get(), b.get()}));
    EXPECT_EQ(pull(player, 2), (std::vector<short>{0, 0}));
    // Silence after the last buffer is the stream's end, not an underrun.
    EXPECT_EQ(player.underruns(), 0u);
}

TEST(AudioBufferPlayer, CountsPullsThatRanDryBetweenBuffersOfAStream)
{
    Played played;
    AudioBufferPlayer player(nullptr, &onPlayed, &played);
    auto a = bufferOf({1, 2});
    auto b = bufferOf({3, 4});
    auto c = bufferOf({5, 6});
    player.beginStream();
    pull(player, 2);  // before the first buffer: not counted
    player.enqueue(a.get());
    pull(player, 4);  // runs dry halfway
    pull(player, 2);  // dry
    player.enqueue(b.get());
    pull(player, 2);
    // The half-filled pull and the dry one count once each; the pull that b fills whole adds
    // nothing.
    EXPECT_EQ(player.underruns(), 2u);
    // A stop drops what is queued without callbacks; the next stream counts afresh.
    player.enqueue(c.get());
    player.dropQueued();
    EXPECT_EQ(pull(player, 2), (std::vector<short>{0, 0}));
    EXPECT_EQ(played.buffers, (std::vector<AudioOutputBuffer*>{a.get(), b.get()}));
    player.beginStream();
    pull(player, 2);
    player.enqueue(c.get());
    pull(player, 2);
    // The total outlives beginStream(): it is still 2, as the pull before c is not counted.
    EXPECT_EQ(player.underruns(), 2u);
    EXPECT_TRUE(player.waitUntilDrained(0));
}

TEST(AudioBufferPlayer, VolumeScalesWhatIsPlayedFromThenOn)
{
    Played played;
    AudioBufferPlayer player(nullptr, &onPlayed, &played);
    auto a = bufferOf({1000, -1000, 32767, -32768});
    player.enqueue(a.get());
    EXPECT_EQ(pull(player, 1), (std::vector<short>{1000}));
    player.setVolume(0.5f);
    // Volume applies when samples are pulled, not when they are queued, so the rest of a is
    // halved. 32767 * 0.5 = 16383.5 comes out as 16384: the result is rounded, not cut.
    EXPECT_EQ(pull(player, 3), (std::vector<short>{-500, 16384, -16384}));
    auto b = bufferOf({100});
    player.setVolume(7.0f);  // limited to 1.0
    player.enqueue(b.get());
    EXPECT_EQ(pull(player, 1), (std::vector<short>{100}));
    player.setVolume(0.0f);
    auto c = bufferOf({100});
    player.enqueue(c.get());
    EXPECT_EQ(pull(player, 1), (std::vector<short>{0}));
}

}  // namespace
