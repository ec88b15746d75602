#pragma once
// The audio client's back end: chunks of the host's Ogg Vorbis stream are queued, decoded on a
// thread of the component's own into 16-bit PCM, and played through an audio output with
// BufferCount buffers of BufferBytes each. The decoder thread runs from an open that makes the
// output to the close (or the component's end): each open plays one stream, and a component
// without an open output has no thread.
//
// Locks: the stream lock serialises open, close and destruction, which start and end the
// decoder thread; it is never taken by the decoder, so a close may wait for the decoder to end
// while holding it. The output lock guards the output, its buffers, the playing flag and the
// stream's format; it is taken by the request thread (open, close) and the decoder thread
// (writes, format changes, the stop after a pause), and never while waiting for a free buffer
// or for the decoder. Order: stream lock, then output lock. The output's callbacks only touch
// the atomic buffer count. The chunk queue has a lock of its own.

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Components/Audio2/AudioChunkQueue.h"
#include "Components/Audio2/AudioClient.h"
#include "Components/Audio2/OggVorbisDecoder.h"
#include "platform/audio/AudioOutput.h"

// Buffers not queued on the output (BufferCount when none is), and the index of the next
// buffer to fill. Process-wide, as the output's callback sees only them.
extern std::atomic<int> gWaveFreeBlockCount;
extern std::atomic<int> gWaveCurrentBlock;

class AudioClientMac : public AudioClient, private OggVorbisDecoder::Sink {
public:
    static constexpr int BufferCount = 20;
    static constexpr unsigned int BufferBytes = 4096;
    static constexpr int DefaultRate = 44000;
    // A stream starts playing once this many buffers are queued, or once the decoder has
    // nothing more to decode for now: the device's first pulls then find sound queued behind
    // the first buffer, and a decoder held up for a moment does not leave a gap.
    static constexpr int StartBuffers = BufferCount / 2;
    // A wait for data longer than this ends the playing stream; the next chunk restarts it.
    static constexpr unsigned long long PauseMs = 1000;

    using Clock = std::function<unsigned long long()>;

    // The output maker and the clock (milliseconds) are SDL's output and GetTickCount unless
    // given. No thread runs until an open.
    AudioClientMac();
    AudioClientMac(AudioOutputMaker makeOutput, Clock clock);
    // Closes the output and ends the decoder thread.
    ~AudioClientMac() override;

    void initialize() override;
    void addBlockToQueue(void* data, unsigned long length) override;
    // Makes the output when there is none and starts a decoder thread for a new stream when
    // none runs; false, with neither, when the output or the thread cannot be made.
    bool audioOpen(WAVEFORMATEX* format) override;
    // Disposes of the output, then ends the decoder thread and waits for it; what was queued of
    // the stream is dropped.
    void audioClose() override;
    AudioChunkQueue::Admission admitBlock(unsigned long length) override;

    // The first queued chunk (empty when none), and whether none is queued.
    AudioChunkQueue::Chunk popBlockEntryFromQueue();
    bool isQueueEmpty() const;

    // The decoder thread's body; arg is the client.
    static void* audioPlaybackThread(void* arg);

private:
    friend void WriteAudio(AudioClientMac* client, void const* data, unsigned long length);

    void playback();
    // Starts the output at volume 1.0 when buffers are queued and it is not playing.
    void startQueued();
    // The same with the output lock held.
    void startQueuedLocked();
    // After a pause in the stream: the output stops at once and every buffer is free again.
    void stopAfterPause();
    // Makes the output and its buffers for the format; false (no output) on failure. Output
    // lock held.
    bool makeOutput(int rate, int channels);
    // Disposes of the output; its buffers are all free again. Output lock held.
    void dropOutput();
    // Starts the decoder thread for a new stream; false when it cannot be started. Stream lock
    // held, no decoder thread.
    bool startDecoder();
    // Ends the decoder thread, if one was started, and waits for it. Stream lock held.
    void endDecoder();

    // OggVorbisDecoder::Sink, on the decoder thread.
    void streamFormat(long rate, int channels) override;
    bool pcm(short const* samples, int frames) override;

    AudioOutputMaker const m_makeOutput;
    Clock const m_clock;

    std::mutex m_outputLock;
    std::unique_ptr<AudioOutput> m_output;
    std::vector<AudioOutputBuffer*> m_buffers;  // the output's, BufferCount while it exists
    bool m_playing = false;
    int m_queuedBeforeStart = 0;  // buffers queued since the stream began and before it started
    int m_outputRate = 0;
    int m_outputChannels = 0;
    long m_streamRate = 0;      // from the stream's identification header, 0 until it is read
    int m_streamChannels = 0;

    AudioChunkQueue m_chunks;
    std::mutex m_streamLock;
    bool m_decoding = false;  // a decoder thread was started and not joined yet; stream lock
    std::atomic<bool> m_stopping{false};
    pthread_t m_thread{};
};

// Hands length bytes of PCM (at most BufferBytes) to the next free buffer of the client's
// output, starting it once StartBuffers are queued when it is not playing, then waits (holding
// no lock) while no buffer is free; the wait ends when the output goes. Without an output the
// PCM is dropped.
void WriteAudio(AudioClientMac* client, void const* data, unsigned long length);
// The output's callback: one more buffer is free.
void VL_AudioCallback(void* userData, AudioOutput* output, AudioOutputBuffer* buffer);
