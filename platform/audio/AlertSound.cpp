/*
 * Plays the tone by queueing computed samples on an SDL device opened at first use. The lock is
 * held for the whole call, so two callers cannot open two devices or both queue a tone.
 */
#include "platform/audio/AlertSound.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

bool AlertSound()
{
    constexpr int Rate = 44100;
    constexpr int Frames = Rate / 8;  // 125 ms
    constexpr double Pitch = 880.0;
    static std::mutex lock;
    static SDL_AudioDeviceID device = 0;  // kept open for the process: later beeps reuse it

    std::lock_guard<std::mutex> guard(lock);
    if (device == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec wanted{};
        wanted.freq = Rate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = 1024;
        // With no callback set, SDL plays what SDL_QueueAudio supplies.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device == 0) {
            // Undoes the initialisation above, so the next call can start afresh.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    if (SDL_GetQueuedAudioSize(device) > 0)
        return true;
    std::vector<Sint16> tone(Frames);
    // 44100 / 8 gives 5512 frames; each fade spans 441 of them, 10 ms.
    for (int i = 0; i < Frames; ++i) {
        // Short linear fades at both ends keep the edges from clicking.
        double fade = std::min({1.0, i / 441.0, (Frames - i) / 441.0});
        tone[i] = static_cast<Sint16>(8000.0 * fade * std::sin(2.0 * std::numbers::pi * Pitch * i / Rate));
    }
    if (SDL_QueueAudio(device, tone.data(), static_cast<Uint32>(tone.size() * sizeof(Sint16))) != 0)
        return false;
    // SDL opens devices paused, so this starts the sound.
    SDL_PauseAudioDevice(device, 0);
    return true;
}
