#pragma once
// The session's window options as a value: the window mode, the base window's rectangle, the
// embedding host's window, the keyboard layout text and input-method setting, the drawing options
// of the command line and the virtual desktop. Reading them touches no display and no window.

#include <cstdint>

#include "dc/DCTypes.h"
#include "dc/DisplayBounds.h"

struct SessionWindowOptions {
    static constexpr unsigned int LayoutTextLength = 260;
    // Base window sizes are limited to 1 to this many pixels.
    static constexpr unsigned int MaxWindowSize = 16384;

    // The window mode, "-geometry", "-WinHandle" and "-kb" of the argument vector, over the
    // options read so far. The base window first takes display 0's area at 0,0 (at least 1x1),
    // which also bounds the centred geometry form; a layout text of 260 characters or more is
    // not taken.
    void readArguments(char** arguments, int count, DCDisplayArea const& display);
    // "-nmc", "-noscale", "-md5max" and "-md5min" of the joined command-line text.
    void readCommandLine(char const* text);
    // The host's input-method flag against the layout text: "ClientSideIME" alone turns it on,
    // "ClientSideIME:off" and ":on" decide it and are cleared from the text, an empty text takes
    // the host's flag, any other "ClientSideIME" text takes the flag and is cleared; a layout
    // text of another kind is left as it is.
    void applyClientSideIME(bool enabled);
    // The base window's left, top, and the inclusive right and bottom (worked out in 32 bits,
    // sign-extended).
    DCRect rootWindowRect() const;

    bool looseWindows = true;
    bool framed = false;
    bool plugin = false;
    bool screenOnly = false;
    std::int32_t rootX = 0;
    std::int32_t rootY = 0;
    std::uint32_t rootWidth = 1;
    std::uint32_t rootHeight = 1;
    unsigned long long embeddingWindowHandle = 0;  // the number given with "-WinHandle"
    wchar_t layoutText[LayoutTextLength] = {};
    std::int32_t imeSetting = -1;
    std::uint8_t backingStore = 1;
    std::uint8_t mouseMoveCompression = 1;
    std::uint8_t scaleOnResize = 1;
    std::uint32_t md5CacheMaximum = 0xFFFFFFFF;
    std::uint32_t md5CacheMinimum = 0;
    bool multiMonitor = false;
    int displayCount = 1;
    DCRect desktop;                                // virtual desktop, exclusive right and bottom
};
