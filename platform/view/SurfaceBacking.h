#pragma once
// How SDL backs the windows' surfaces, chosen once by what the display offers before the first
// window surface is made. A hardware OpenGL renderer keeps SDL's texture framebuffer; a software
// renderer (Mesa's llvmpipe on a display without a GPU, such as Xvfb) or none gets the plain
// framebuffer, since drawing a frame through software OpenGL costs several times the CPU of
// handing the pixels to the display. A backing set through SDL_FRAMEBUFFER_ACCELERATION in the
// environment stands.

namespace view {

enum class SurfaceBacking {
    Texture,      // an OpenGL texture drawn by the display's renderer
    Framebuffer,  // the display's own framebuffer (X11: shared memory images)
    SdlDefault,   // left to SDL: a driver without OpenGL windows, or the user's own setting
};

// True when a GL_RENDERER text names a software rasteriser; a missing text counts as one.
bool isSoftwareRenderer(const char* renderer);

// Probes the display (for the x11 and wayland drivers): an X server without direct rendering
// (DRI2 or DRI3, as Xvfb) is software without loading OpenGL; otherwise a hidden OpenGL window
// tells the renderer. Sets SDL's framebuffer hint at default priority to match; returns what it
// chose. Call after SDL's video starts, before any window surface.
SurfaceBacking chooseSurfaceBacking();

} // namespace view
