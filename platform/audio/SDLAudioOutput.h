#pragma once
// The audio output over an SDL audio device: signed 16-bit samples in the machine's order,
// pulled by SDL's audio thread 1024 frames at a time; SDL converts to what the device plays.

#include <SDL2/SDL_audio.h>

#include <memory>
#include <vector>

#include "platform/audio/AudioBufferPlayer.h"
#include "platform/audio/AudioOutput.h"

class SDLAudioOutput : public AudioOutput {
public:
    static constexpr int PullFrames = 1024;

    // Opens the default device (SDL's audio subsystem is started for it); null when SDL has no
    // device or refuses the format. Fits AudioOutputMaker.
    static std::unique_ptr<AudioOutput> newOutput(int rate, int channels, AudioOutputCallback callback, void* userData);

    ~SDLAudioOutput() override;

    AudioOutputBuffer* allocateBuffer(unsigned int capacity) override;
    bool enqueue(AudioOutputBuffer* buffer) override;
    bool start() override;
    void stop(bool immediate) override;
    void setVolume(float volume) override;
    void dispose() override;
    unsigned int underruns() const override;

private:
    SDLAudioOutput(int rate, int channels, AudioOutputCallback callback, void* userData);
    static void SDLCALL pull(void* self, Uint8* stream, int length);

    SDL_AudioDeviceID m_device = 0;
    int const m_frameBytes;
    int const m_rate;
    AudioBufferPlayer m_player;
    std::vector<std::unique_ptr<AudioOutputBuffer>> m_buffers;
};
