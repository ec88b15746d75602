#pragma once
// The session's desktop image: window and screen surfaces draw into its pixels, and the
// presentation layer shows them.

#include <cstdint>

class AbstractgfxBackingStore {
public:
    virtual ~AbstractgfxBackingStore() = default;

    // Records the size and session; with allocate, replaces the pixels by width x height white
    // ones. Either way the whole new area is reported to the session as drawn.
    virtual bool createBackingStore(unsigned long width, unsigned long height, unsigned int sessionId,
                                    bool allocate) = 0;
    virtual bool hasBuffer() const = 0;
    virtual unsigned int getWidth() const = 0;
    virtual unsigned int getHeight() const = 0;

    // width x height pixels of format 0x41424752, rows of 4 x width bytes; null without a buffer.
    // The buffer must always hold the recorded size: the rasteriser clips to it.
    virtual uint32_t* getBits() = 0;
    // Shows what was drawn.
    virtual int refresh() = 0;
};
