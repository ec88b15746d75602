#pragma once
// The playing side of an audio output, without a device: the queue of enqueued buffers, drained
// by a device's pull in order, with the volume applied, silence when nothing is queued, a
// callback per finished buffer and the count of underruns.

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/audio/AudioOutput.h"

class AudioBufferPlayer {
public:
    AudioBufferPlayer(AudioOutput* output, AudioOutputCallback callback, void* userData);
    AudioBufferPlayer(AudioBufferPlayer const&) = delete;
    AudioBufferPlayer& operator=(AudioBufferPlayer const&) = delete;

    void enqueue(AudioOutputBuffer* buffer);
    // A new stream begins: underruns count from its first buffer.
    void beginStream();
    // Forgets what is queued, without callbacks.
    void dropQueued();
    // Waits up to ms for the queue to be played out; true when it was.
    bool waitUntilDrained(int ms);
    void setVolume(float volume);
    unsigned int underruns() const;

    // Fills out with the next length bytes of the queue (silence where it runs dry), then calls
    // back once per buffer finished by it, outside the player's lock.
    void pull(unsigned char* out, int length);

private:
    // Copies from the front buffer at m_offset; the bytes copied.
    int take(unsigned char* out, int length);

    AudioOutput* const m_output;
    AudioOutputCallback const m_callback;
    void* const m_userData;

    mutable std::mutex m_lock;             // guards everything below
    std::condition_variable m_drained;
    std::deque<AudioOutputBuffer*> m_queue;
    unsigned int m_offset = 0;             // bytes of the front buffer already played
    float m_volume = 1.0f;
    bool m_streamPlaying = false;          // a buffer of the current stream has been played
    unsigned int m_dryPulls = 0;           // pulls that ran dry since the stream's last data
    unsigned int m_underruns = 0;
};
