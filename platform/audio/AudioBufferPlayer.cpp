/*
 * Serves an output's requests for sound from a queue of buffers: pull copies from the front, pads
 * with silence and hands used-up buffers back through the callback. One mutex guards the queue,
 * the offset into its front buffer, the volume and the underrun counts.
 */
#include "platform/audio/AudioBufferPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

AudioBufferPlayer::AudioBufferPlayer(AudioOutput* output, AudioOutputCallback callback, void* userData)
    : m_output(output), m_callback(callback), m_userData(userData)
{
}

void AudioBufferPlayer::enqueue(AudioOutputBuffer* buffer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.push_back(buffer);
}

void AudioBufferPlayer::beginStream()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Forgets the dry pulls since the last data, so the pause between two streams adds nothing to
    // the underruns.
    m_streamPlaying = false;
    m_dryPulls = 0;
}

void AudioBufferPlayer::dropQueued()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // These buffers leave without the callback being called for them.
    m_queue.clear();
    m_offset = 0;
    m_streamPlaying = false;
    m_dryPulls = 0;
    m_drained.notify_all();
}

bool AudioBufferPlayer::waitUntilDrained(int ms)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_drained.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_queue.empty(); });
}

void AudioBufferPlayer::setVolume(float volume)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A factor of at most 1 keeps scaled samples within the range of a short.
    m_volume = std::clamp(volume, 0.0f, 1.0f);
}

unsigned int AudioBufferPlayer::underruns() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_underruns;
}

// The caller must hold m_lock and make sure the queue is not empty.
int AudioBufferPlayer::take(unsigned char* out, int length)
{
    AudioOutputBuffer* front = m_queue.front();
    // With 1000 bytes in the buffer, 900 already taken and 512 wanted, this gives 100; pull then
    // goes on with the next buffer.
    int n = std::min<int>(length, static_cast<int>(front->byteSize - m_offset));
    unsigned char const* from = front->data.get() + m_offset;
    if (m_volume >= 1.0f) {
        std::memcpy(out, from, static_cast<size_t>(n));
    } else {
        for (int i = 0; i + 1 < n; i += 2) {
            short sample;
            std::memcpy(&sample, from + i, sizeof(sample));
            sample = static_cast<short>(std::lrint(sample * m_volume));
            std::memcpy(out + i, &sample, sizeof(sample));
        }
    }
    m_offset += static_cast<unsigned int>(n);
    return n;
}

void AudioBufferPlayer::pull(unsigned char* out, int length)
{
    // Collected under the lock but handed back after its release, so the callback can call enqueue
    // without deadlock.
    std::vector<AudioOutputBuffer*> finished;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        int filled = 0;
        bool tookData = false;
        while (filled < length && !m_queue.empty()) {
            filled += take(out + filled, length - filled);
            tookData = true;
            // A buffer of zero bytes also counts as finished here, so the loop cannot stall on it.
            if (m_offset >= m_queue.front()->byteSize) {
                finished.push_back(m_queue.front());
                m_queue.pop_front();
                m_offset = 0;
            }
        }
        // Dry pulls count as underruns only once data follows them: the silence after a
        // stream's last buffer is its end, not a gap.
        if (tookData) {
            // For example, a pull that is only partly filled and then an empty one make two dry
            // pulls; the next data adds 2.
            m_underruns += m_dryPulls;
            m_dryPulls = 0;
            m_streamPlaying = true;
        }
        if (filled < length) {
            std::memset(out + filled, 0, static_cast<size_t>(length - filled));
            if (m_streamPlaying)
                ++m_dryPulls;
        }
        if (m_queue.empty())
            m_drained.notify_all();
    }
    for (AudioOutputBuffer* buffer : finished)
        m_callback(m_userData, m_output, buffer);
}
