/*
 * Picks the backing of window surfaces by finding out what would render OpenGL.
 * chooseSurfaceBacking() first rules out the cases left to SDL, then asks an X server for its
 * extensions, and creates an OpenGL context only if that has not settled the matter. Each probe
 * makes its own hidden window and destroys it before returning.
 */
#include "platform/view/SurfaceBacking.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace view {

namespace {

constexpr unsigned int GlRenderer = 0x1F01;  // GL_RENDERER

// Renderer names of the software rasterisers that Mesa ships, in lower case.
constexpr const char* SoftwareRenderers[] = {"llvmpipe", "softpipe", "software rasterizer", "swr", "lavapipe"};

bool driverOffersOpenGLWindows(const char* driver)
{
    return driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

// Whether the X server offers direct rendering (DRI2 or DRI3); without it OpenGL runs in
// software, and that is known without loading OpenGL at all. None when no X display answers.
std::optional<bool> xServerOffersDirectRendering()
{
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1, SDL_WINDOW_HIDDEN);
    if (window == nullptr)
        return std::nullopt;
    std::optional<bool> offers;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo fails unless the caller has filled in the version.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        Display* display = info.info.x11.display;
        // Either extension is enough; on a window that is not X11 the result stays empty.
        offers = XQueryExtension(display, "DRI3", &opcode, &event, &error) != 0 ||
                 XQueryExtension(display, "DRI2", &opcode, &event, &error) != 0;
    }
    SDL_DestroyWindow(window);
    return offers;
}

// GL_RENDERER of an OpenGL context on a hidden window; empty when none can be made.
std::string probeRenderer()
{
    std::string renderer;
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr)
        return renderer;
    if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
        using GetString = const unsigned char* (*)(unsigned int);
        // Fetched through SDL, so the program need not link OpenGL. The text belongs to the
        // context and is copied before the context is deleted.
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* text = getString != nullptr ? getString(GlRenderer) : nullptr;
        if (text != nullptr)
            renderer = reinterpret_cast<const char*>(text);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    return renderer;
}

} // namespace

bool isSoftwareRenderer(const char* renderer)
{
    if (renderer == nullptr || *renderer == '\0')
        return true;
    std::string lower(renderer);
    // The cast matters: std::tolower is undefined for negative char values.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : SoftwareRenderers) {
        // A substring is enough, because renderer names often carry details after the rasteriser's
        // name.
        if (lower.find(name) != std::string::npos)
            return true;
    }
    return false;
}

SurfaceBacking chooseSurfaceBacking()
{
    if (std::getenv("SDL_FRAMEBUFFER_ACCELERATION") != nullptr ||
        !driverOffersOpenGLWindows(SDL_GetCurrentVideoDriver()))
        return SurfaceBacking::SdlDefault;
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    // No answer counts as true and leads on to the OpenGL probe; a clear no skips it. An empty
    // name from the probe counts as software, so a failed context ends in the plain framebuffer.
    const bool software = (x11 && !xServerOffersDirectRendering().value_or(true)) ||
                          isSoftwareRenderer(probeRenderer().c_str());
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, software ? "0" : "1", SDL_HINT_DEFAULT);
    return software ? SurfaceBacking::Framebuffer : SurfaceBacking::Texture;
}

} // namespace view
