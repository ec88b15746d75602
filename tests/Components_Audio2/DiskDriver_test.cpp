// Runs only under the ctest Components_Audio2.DiskDriver, which sets SDL_AUDIODRIVER=disk: the
// client plays through SDL's disk driver, which writes what the device plays to a file at the
// device's pace.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Components/Audio2/AudioClientMac.h"
#include "jutl/LookAlikes.h"
#include "platform/audio/SDLAudioOutput.h"
#include "tests/Components_Audio2/support/AudioFixtures.h"

namespace {

// The SDL output with its callback watched: counts the bytes played and keeps the last output
// made, to read its underruns.
class WatchedOutputs {
public:
    AudioOutputMaker maker()
    {
        return [this](int rate, int channels, AudioOutputCallback callback, void* userData) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_callback = callback;
            m_userData = userData;
            std::unique_ptr<AudioOutput> output = SDLAudioOutput::newOutput(rate, channels, &WatchedOutputs::played, this);
            m_last = output.get();
            return output;
        };
    }

    bool waitForPlayed(unsigned long bytes)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_change.wait_for(guard, std::chrono::seconds(30), [&] { return m_played >= bytes; });
    }
    unsigned int underruns()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_last != nullptr ? m_last->underruns() : 0;
    }

private:
    static void played(void* self, AudioOutput* output, AudioOutputBuffer* buffer)
    {
        auto* watched = static_cast<WatchedOutputs*>(self);
        AudioOutputCallback callback;
        void* userData;
        {
            std::lock_guard<std::mutex> guard(watched->m_lock);
            if (output == watched->m_last)
                watched->m_played += buffer->byteSize;
            callback = watched->m_callback;
            userData = watched->m_userData;
            watched->m_change.notify_all();
        }
        callback(userData, output, buffer);
    }

    std::mutex m_lock;
    std::condition_variable m_change;
    AudioOutputCallback m_callback = nullptr;
    void* m_userData = nullptr;
    AudioOutput* m_last = nullptr;
    unsigned long m_played = 0;
};

std::vector<short> readCapture(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<short> pcm(raw.size() / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    return pcm;
}

TEST(DiskDriver, StereoStreamPlaysWholeWithoutUnderruns)
{
    char const* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver == nullptr || std::string(driver) != "disk")
        GTEST_SKIP() << "run by the ctest Components_Audio2.DiskDriver";
    char directory[] = "/tmp/audio2-disk-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string capture = std::string(directory) + "/played.raw";
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);

    std::vector<short> const reference = audio_fixtures::reference("stereo_44100");
    std::vector<unsigned char> const ogg = audio_fixtures::bytes("stereo_44100.ogg");
    WatchedOutputs outputs;
    unsigned int underruns = 0;
    {
        AudioClientMac client(outputs.maker(), &GetTickCount);
        WAVEFORMATEX format;
        format.nChannels = 2;
        ASSERT_TRUE(client.audioOpen(&format));
        // 1000-byte chunks, one after the other, as the host's requests bring them.
        for (size_t at = 0; at < ogg.size(); at += 1000) {
            size_t n = std::min<size_t>(1000, ogg.size() - at);
            void* chunk = std::malloc(n);
            std::memcpy(chunk, ogg.data() + at, n);
            client.addBlockToQueue(chunk, n);
        }
        ASSERT_TRUE(outputs.waitForPlayed(reference.size() * 2));
        underruns = outputs.underruns();
        client.audioClose();  // closes the device: the disk file holds everything played
    }
    unsetenv("SDL_DISKAUDIOFILE");

    std::vector<short> played = readCapture(capture);
    std::remove(capture.c_str());
    rmdir(directory);

    // The device plays silence before the first buffer and after the last; the sound begins
    // where the tone first rises clearly in both.
    auto rises = [](std::vector<short> const& pcm) {
        return std::find_if(pcm.begin(), pcm.end(), [](short s) { return std::abs(s) > 100; }) - pcm.begin();
    };
    long start = static_cast<long>(rises(played) - rises(reference));
    ASSERT_GE(start, 0);
    ASSERT_EQ(start % 2, 0);
    ASSERT_GE(played.size(), static_cast<size_t>(start) + reference.size());
    std::vector<short> sound(played.begin() + start, played.begin() + start + static_cast<long>(reference.size()));
    EXPECT_EQ(audio_fixtures::differences(sound, reference), "");
    EXPECT_TRUE(std::all_of(played.begin(), played.begin() + start, [](short s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(played.begin() + start + static_cast<long>(reference.size()), played.end(),
                            [](short s) { return s == 0; }));
    EXPECT_EQ(underruns, 0u);
}

}  // namespace
