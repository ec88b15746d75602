/*
 * Turns queued chunks into sound. A decoder thread runs playback, which feeds them to an
 * OggVorbisDecoder; that calls back into streamFormat and pcm on the same thread, and pcm fills
 * output buffers through WriteAudio. The buffers form a ring: gWaveCurrentBlock is the next to
 * fill, and gWaveFreeBlockCount falls with each enqueue and rises with each callback. At zero the
 * writer sleeps, which holds decoding to the pace of playback. audioOpen starts the thread and
 * audioClose joins it.
 */
#include "Components/Audio2/AudioClientMac.h"

#include <cstring>

#include "jutl/LookAlikes.h"
#include "platform/audio/SDLAudioOutput.h"

std::atomic<int> gWaveFreeBlockCount{AudioClientMac::BufferCount};
std::atomic<int> gWaveCurrentBlock{0};

namespace {

void resetBufferCounters()
{
    gWaveCurrentBlock = 0;
    gWaveFreeBlockCount = AudioClientMac::BufferCount;
    // Comes after the store, so a writer woken here reads a positive count and leaves its loop.
    gWaveFreeBlockCount.notify_all();
}

}  // namespace

void VL_AudioCallback(void*, AudioOutput*, AudioOutputBuffer*)
{
    // Takes no lock, so an output may call this even while m_outputLock is held around one of its
    // functions.
    gWaveFreeBlockCount.fetch_add(1);
    gWaveFreeBlockCount.notify_all();
}

AudioClientMac::AudioClientMac() : AudioClientMac(&SDLAudioOutput::newOutput, &GetTickCount) {}

AudioClientMac::AudioClientMac(AudioOutputMaker makeOutput, Clock clock)
    : m_makeOutput(std::move(makeOutput)), m_clock(std::move(clock))
{
    resetBufferCounters();
}

AudioClientMac::~AudioClientMac()
{
    // Has to happen before the members go, since the decoder thread uses the queue, the locks and
    // the output until it is joined.
    audioClose();
}

void AudioClientMac::initialize()
{
    AudioClient::initialize();
}

void AudioClientMac::addBlockToQueue(void* data, unsigned long length)
{
    AudioChunkQueue::Chunk chunk;
    // The chunk owns the memory from here on, so a push that drops it also frees it.
    chunk.data.reset(static_cast<unsigned char*>(data));
    chunk.length = length;
    m_chunks.push(std::move(chunk));
}

AudioChunkQueue::Admission AudioClientMac::admitBlock(unsigned long length)
{
    return m_chunks.admit(length);
}

AudioChunkQueue::Chunk AudioClientMac::popBlockEntryFromQueue()
{
    return m_chunks.pop();
}

bool AudioClientMac::isQueueEmpty() const
{
    return m_chunks.isEmpty();
}

bool AudioClientMac::audioOpen(WAVEFORMATEX* format)
{
    if (format == nullptr || format->nChannels < MinChannels || format->nChannels > MaxChannels)
        return false;
    std::lock_guard<std::mutex> stream(m_streamLock);
    {
        // An output that exists is kept even when this format differs from it; streamFormat
        // replaces it if the stream's header disagrees.
        std::lock_guard<std::mutex> guard(m_outputLock);
        // Once the stream has said what it holds, that decides; before, the open's channels at
        // the default rate.
        bool made = m_output || (m_streamRate != 0 ? makeOutput(static_cast<int>(m_streamRate), m_streamChannels)
                                                   : makeOutput(DefaultRate, format->nChannels));
        if (!made)
            return false;
    }
    if (m_decoding || startDecoder())
        return true;
    std::lock_guard<std::mutex> guard(m_outputLock);
    dropOutput();
    return false;
}

void AudioClientMac::audioClose()
{
    std::lock_guard<std::mutex> stream(m_streamLock);
    // The flag ends a decode in progress at its next block of PCM; dropping the output wakes a
    // decoder waiting for a free buffer, the finish one waiting for data.
    m_stopping = true;
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        dropOutput();
    }
    // The output lock has been let go by now. The decoder may need it to get out of WriteAudio or
    // startQueued, and joining while holding it would deadlock.
    endDecoder();
}

bool AudioClientMac::startDecoder()
{
    // The flag and the queue are reset before the thread exists: a flag left from the last close
    // would stop the new stream at its first PCM, and a finished queue would end it at its first
    // wait.
    m_stopping = false;
    m_chunks.begin();
    if (pthread_create(&m_thread, nullptr, &AudioClientMac::audioPlaybackThread, this) != 0) {
        // Finished again, so that chunks are dropped instead of piling up with no thread to take
        // them.
        m_chunks.finish();
        return false;
    }
    // Stays true until endDecoder joins the thread, even if playback has returned by itself, so a
    // thread that was created is joined once.
    m_decoding = true;
    return true;
}

void AudioClientMac::endDecoder()
{
    if (!m_decoding)
        return;
    m_stopping = true;
    m_chunks.finish();
    // After the join streamFormat can no longer run, so the format cleared below stays cleared.
    pthread_join(m_thread, nullptr);
    m_decoding = false;
    // The next open begins a new stream, whose headers say again what it holds.
    std::lock_guard<std::mutex> guard(m_outputLock);
    m_streamRate = 0;
    m_streamChannels = 0;
}

bool AudioClientMac::makeOutput(int rate, int channels)
{
    std::unique_ptr<AudioOutput> output = m_makeOutput(rate, channels, &VL_AudioCallback, this);
    if (!output)
        return false;
    // Kept in a local until the last buffer exists, so a failure halfway leaves the members
    // untouched.
    std::vector<AudioOutputBuffer*> buffers;
    for (int i = 0; i < BufferCount; ++i) {
        AudioOutputBuffer* buffer = output->allocateBuffer(BufferBytes);
        if (buffer == nullptr) {
            output->dispose();
            return false;
        }
        buffers.push_back(buffer);
    }
    m_output = std::move(output);
    m_buffers = std::move(buffers);
    m_outputRate = rate;
    m_outputChannels = channels;
    m_playing = false;
    m_queuedBeforeStart = 0;
    resetBufferCounters();
    return true;
}

void AudioClientMac::dropOutput()
{
    if (!m_output)
        return;
    m_output->dispose();
    m_output.reset();
    // These pointers are the output's own, so they go under the same hold of the lock and no
    // writer finds one without the other.
    m_buffers.clear();
    m_playing = false;
    m_queuedBeforeStart = 0;
    // No callback comes for the dropped buffers; a writer waiting for one goes on.
    resetBufferCounters();
}

void AudioClientMac::stopAfterPause()
{
    std::lock_guard<std::mutex> guard(m_outputLock);
    // An output that is not playing may hold buffers that are queued but not yet heard; resetting
    // the ring would let them be overwritten.
    if (!m_playing || !m_output)
        return;
    m_playing = false;
    m_queuedBeforeStart = 0;
    m_output->stop(true);
    resetBufferCounters();
}

void AudioClientMac::startQueued()
{
    std::lock_guard<std::mutex> guard(m_outputLock);
    startQueuedLocked();
}

void AudioClientMac::startQueuedLocked()
{
    // Does nothing when there is nothing to start, which lets playback call it on each idle pass.
    if (m_playing || !m_output || m_queuedBeforeStart == 0)
        return;
    m_playing = true;
    m_queuedBeforeStart = 0;
    m_output->setVolume(1.0f);
    m_output->start();
}

void WriteAudio(AudioClientMac* client, void const* data, unsigned long length)
{
    {
        std::lock_guard<std::mutex> guard(client->m_outputLock);
        if (!client->m_output || length > AudioClientMac::BufferBytes)
            return;
        AudioOutputBuffer* buffer = client->m_buffers[static_cast<size_t>(gWaveCurrentBlock.load())];
        std::memcpy(buffer->data.get(), data, length);
        buffer->byteSize = static_cast<unsigned int>(length);
        // The counters move only for a buffer the output accepted. For a refused one no callback
        // would be due, and the ring would lose it.
        if (!client->m_output->enqueue(buffer))
            return;
        // Still under the output lock, so the reset in dropOutput cannot fall between the enqueue
        // and these updates.
        gWaveFreeBlockCount.fetch_sub(1);
        gWaveCurrentBlock = (gWaveCurrentBlock + 1) % AudioClientMac::BufferCount;
        // Counts only while stopped: the tenth buffer queued starts the output. As that is fewer
        // than the 20 in the ring, the output has been started before the wait below can find none
        // free.
        if (!client->m_playing && ++client->m_queuedBeforeStart >= AudioClientMac::StartBuffers)
            client->startQueuedLocked();
    }
    // Waits without the lock, so that a close can take it and free the buffers. The count is read
    // again after each wake, since it may have changed once more.
    for (int free = gWaveFreeBlockCount.load(); free <= 0; free = gWaveFreeBlockCount.load())
        gWaveFreeBlockCount.wait(free);
}

void AudioClientMac::streamFormat(long rate, int channels)
{
    std::lock_guard<std::mutex> guard(m_outputLock);
    m_streamRate = rate;
    m_streamChannels = channels;
    // With no output, none is made: a close has dropped it, and a new one would outlive that
    // close. An output opened at 44000 for a stream of 48000 is replaced here. If that fails,
    // decoding goes on and WriteAudio drops the PCM.
    if (m_output && (rate != m_outputRate || channels != m_outputChannels)) {
        dropOutput();
        makeOutput(static_cast<int>(rate), channels);
    }
}

bool AudioClientMac::pcm(short const* samples, int frames)
{
    if (m_stopping)
        return false;
    // Two bytes per sample: 1024 stereo frames make 4096 bytes, just one buffer. m_streamChannels
    // is read without the lock because, while this thread runs, only this thread writes it.
    WriteAudio(this, samples, static_cast<unsigned long>(frames) * static_cast<unsigned long>(m_streamChannels) * 2);
    return true;
}

void* AudioClientMac::audioPlaybackThread(void* arg)
{
    static_cast<AudioClientMac*>(arg)->playback();
    return nullptr;
}

void AudioClientMac::playback()
{
    OggVorbisDecoder decoder(*this);
    for (;;) {
        // Nothing more to decode for now: what is queued plays while the decoder waits.
        if (m_chunks.isEmpty())
            startQueued();
        // Only the wait is timed, so time spent decoding or waiting for a free buffer does not
        // count as a pause.
        unsigned long long before = m_clock();
        if (!m_chunks.wait())
            break;
        if (m_clock() - before > PauseMs)
            stopAfterPause();
        AudioChunkQueue::Chunk chunk = m_chunks.pop();
        // A finish between wait and pop empties the queue, and the empty chunk ends the loop.
        if (!chunk.data)
            break;
        if (decoder.feed(chunk.data.get(), chunk.length) != OggVorbisDecoder::Progress::NeedsData)
            break;
    }
    // One stream per open: what arrives from now on until the next open is dropped. A stream
    // shorter than StartBuffers plays now.
    m_chunks.finish();
    // After a close there is no output any more, and this does nothing.
    startQueued();
}
