/*
 * Plays queued PCM buffers through an SDL device. newOutput opens the device, enqueue checks a
 * buffer and hands it to the player, and start lets SDL's audio thread pull from that player until
 * stop pauses it. The device id doubles as the object's state: while it is 0, allocating, queueing
 * and starting fail and stopping does nothing. An open output holds one count on SDL's audio
 * subsystem, which dispose gives back.
 */
#include "platform/audio/SDLAudioOutput.h"

#include <SDL2/SDL.h>

#include <new>

SDLAudioOutput::SDLAudioOutput(int rate, int channels, AudioOutputCallback callback, void* userData)
    : m_frameBytes(2 * channels), m_rate(rate), m_player(this, callback, userData)
{
}

std::unique_ptr<AudioOutput> SDLAudioOutput::newOutput(int rate, int channels, AudioOutputCallback callback,
                                                       void* userData)
{
    if (rate <= 0 || channels < 1 || channels > 8 || callback == nullptr)
        return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    std::unique_ptr<SDLAudioOutput> output(new (std::nothrow) SDLAudioOutput(rate, channels, callback, userData));
    if (!output) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = PullFrames;
    wanted.callback = &SDLAudioOutput::pull;
    wanted.userdata = output.get();
    SDL_AudioSpec obtained{};
    // With no allowed changes SDL converts by itself, so obtained need not be read. The device
    // opens paused: no pull comes before start().
    output->m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    // m_device is still 0 here, so the destructor's dispose() returns early and the subsystem is
    // quit just once.
    if (output->m_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return output;
}

SDLAudioOutput::~SDLAudioOutput()
{
    dispose();
}

void SDLCALL SDLAudioOutput::pull(void* self, Uint8* stream, int length)
{
    static_cast<SDLAudioOutput*>(self)->m_player.pull(stream, length);
}

AudioOutputBuffer* SDLAudioOutput::allocateBuffer(unsigned int capacity)
{
    if (m_device == 0 || capacity == 0)
        return nullptr;
    std::unique_ptr<AudioOutputBuffer> buffer(new (std::nothrow) AudioOutputBuffer(capacity));
    if (!buffer)
        return nullptr;
    // The vector holds pointers, so its growth does not move the buffers already handed out.
    m_buffers.push_back(std::move(buffer));
    return m_buffers.back().get();
}

bool SDLAudioOutput::enqueue(AudioOutputBuffer* buffer)
{
    // Only whole frames pass: in stereo a frame has 4 bytes, so 4096 bytes are taken and 4098
    // refused.
    if (m_device == 0 || buffer == nullptr || buffer->byteSize == 0 || buffer->byteSize > buffer->capacity ||
        buffer->byteSize % static_cast<unsigned int>(m_frameBytes) != 0)
        return false;
    m_player.enqueue(buffer);
    return true;
}

bool SDLAudioOutput::start()
{
    if (m_device == 0)
        return false;
    // The new stream must begin before the device is unpaused, or the first pull could count
    // towards the old one.
    m_player.beginStream();
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SDLAudioOutput::stop(bool immediate)
{
    if (m_device == 0)
        return;
    // A paused device would not drain its queue, so the wait is skipped and the queue dropped even
    // when immediate is false.
    if (!immediate && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_PLAYING) {
        // What is queued plays out; a device that stopped pulling is not waited for longer
        // than the queue's length.
        unsigned long long bytes = 0;
        for (auto const& buffer : m_buffers)
            bytes += buffer->capacity;
        // Three buffers of 16384 bytes in stereo at 44100 Hz give 49152000 / 176400 = 278 ms, and
        // the wait ends after 778 ms at the latest.
        unsigned long long ms = 1000 * bytes / static_cast<unsigned long long>(m_frameBytes * m_rate);
        m_player.waitUntilDrained(static_cast<int>(ms) + 500);
    }
    // With the device locked no pull runs: nothing dropped here is called back.
    SDL_LockAudioDevice(m_device);
    m_player.dropQueued();
    SDL_PauseAudioDevice(m_device, 1);
    SDL_UnlockAudioDevice(m_device);
}

void SDLAudioOutput::setVolume(float volume)
{
    m_player.setVolume(volume);
}

void SDLAudioOutput::dispose()
{
    if (m_device == 0)
        return;
    // Closing waits for SDL's audio thread; no pull runs afterwards.
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    // The buffers may go only after the device is closed, since a pull reads from them through the
    // player's queue.
    m_buffers.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

unsigned int SDLAudioOutput::underruns() const
{
    return m_player.underruns();
}
