// Presenting whole full-HD frames through the real window surface on an X server (make bench
// runs it under Xvfb), with the surface backed as the program chooses it and with each backing
// forced, against a memcpy of the same frame in the same run. The figure is the client's CPU
// time per frame (all its threads: a software OpenGL renderer draws on threads of its own; goal:
// at most 10 ms as chosen), and its ratio to the memcpy. Prints them as labelled lines.

#include "platform/view/SurfaceBacking.h"
#include "platform/view/SurfaceView.h"
#include "bench/support/PairedPasses.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Frames = 120;
constexpr int Rounds = 5;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU ms per frame, the median of the rounds; each frame changes every pixel of the image.
double presentFrames(SDL_Surface* image, bool& rendererBacked)
{
    SDL_Window* window = SDL_CreateWindow("presentation bench", 0, 0, Width, Height, SDL_WINDOW_SHOWN);
    if (window == nullptr)
        return -1;
    view::SurfaceView view(window);
    const std::vector<SDL_Rect> whole{{0, 0, Width, Height}};
    std::vector<double> rounds;
    for (int round = 0; round <= Rounds; ++round) {
        double spent = 0;
        for (int frame = 0; frame < Frames; ++frame) {
            std::memset(image->pixels, (round * Frames + frame) & 0xFF, static_cast<size_t>(image->pitch) * Height);
            const double start = cpuSeconds();
            view.present(image, whole, SDL_Point{0, 0});
            SDL_PumpEvents();
            spent += cpuSeconds() - start;
        }
        if (round > 0)  // the first round warms up
            rounds.push_back(spent * 1000 / Frames);
    }
    rendererBacked = SDL_GetRenderer(window) != nullptr;
    SDL_DestroyWindow(window);
    return medianOf(rounds);
}

double memcpyFrames(SDL_Surface* image)
{
    std::vector<unsigned char> target(static_cast<size_t>(image->pitch) * Height);
    std::vector<double> rounds;
    for (int round = 0; round <= Rounds; ++round) {
        double spent = 0;
        for (int frame = 0; frame < Frames; ++frame) {
            std::memset(image->pixels, frame & 0xFF, target.size());
            const double start = cpuSeconds();
            std::memcpy(target.data(), image->pixels, target.size());
            asm volatile("" : : "r"(target.data()) : "memory");
            spent += cpuSeconds() - start;
        }
        if (round > 0)
            rounds.push_back(spent * 1000 / Frames);
    }
    return medianOf(rounds);
}

const char* backingName(view::SurfaceBacking backing)
{
    switch (backing) {
    case view::SurfaceBacking::Texture:
        return "OpenGL texture";
    case view::SurfaceBacking::Framebuffer:
        return "plain framebuffer";
    default:
        return "SDL's default";
    }
}

} // namespace

int main()
{
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (image == nullptr)
        return 1;
    const double copy = memcpyFrames(image);
    std::printf("memcpy of one %dx%d frame: %.2f ms CPU\n", Width, Height, copy);
    // SDL settles a video device's surface backing at its first window surface, so each backing
    // gets a video start of its own.
    struct Mode {
        const char* label;
        const char* hint;  // none: as the program chooses
    };
    const Mode modes[] = {{"forced OpenGL texture", "1"}, {"forced plain framebuffer", "0"}, {"as chosen", nullptr}};
    int status = 0;
    for (const Mode& mode : modes) {
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        if (mode.hint != nullptr)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, mode.hint);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "%s\n", SDL_GetError());
            return 1;
        }
        std::string label = mode.label;
        if (mode.hint == nullptr)
            label += std::string(" (") + backingName(view::chooseSurfaceBacking()) + ")";
        bool rendererBacked = false;
        const double ms = presentFrames(image, rendererBacked);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (ms < 0) {
            std::fprintf(stderr, "%s\n", SDL_GetError());
            status = 1;
            continue;
        }
        std::printf("presentation of a full-HD frame through the window surface, %s, %s, CPU vs memcpy of the "
                    "frame: %.2f (%s: %.2f ms CPU a frame, memcpy %.2f ms)\n",
                    label.c_str(), rendererBacked ? "renderer-backed" : "framebuffer", ms / copy,
                    mode.hint == nullptr ? "goal <= 10 ms" : "no goal; for comparison", ms, copy);
    }
    SDL_FreeSurface(image);
    SDL_Quit();
    return status;
}
