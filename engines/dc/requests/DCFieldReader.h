#pragma once
// Readers of the field kinds that the host's display requests are made of, over the request's
// channel and the session's point and size histories. Every count that sizes an array is checked:
// a negative count is 0, and arrays grow as their elements arrive, so that a count the data does
// not hold ends in the channel's read failure, never in one large allocation.

#include <string>
#include <vector>

#include "dc/DCTypes.h"
#include "dc/requests/CoordContext.h"

class CS_Channel;

class DCFieldReader {
public:
    DCFieldReader(CS_Channel* channel, _CoordContext* points, _CoordContext* sizes)
        : m_channel(channel), m_points(points), m_sizes(sizes)
    {
    }

    // One wire integer as a signed 32-bit value.
    int integer();
    // A wire integer that the host sends less 64.
    int plus64();
    bool boolean();
    unsigned char byte();
    DCPoint point();
    // A point and a size: left, top, left + width, top + height.
    DCRect rect();
    // A window's bounds in the rect code (request -7): x, y, width and height in the places of
    // left, top, right and bottom, so the width and height arrive as differences from x and y.
    // The four are 32-bit values, as the window keeps them, so the sums wrap at 32 bits.
    DCRect windowBounds();
    std::wstring string();

    // A count as sent (integer or plus64); negative counts are 0.
    static unsigned int count(int sent) { return sent < 0 ? 0u : static_cast<unsigned int>(sent); }

    std::vector<DCRect> rects(unsigned int count);
    std::vector<DCPoint> points(unsigned int count);
    std::vector<int> integers(unsigned int count);
    // Raw bytes, read in bounded chunks; appendBytes adds them to out, which grows as they arrive.
    std::vector<unsigned char> bytes(unsigned int count);
    void appendBytes(std::vector<unsigned char>& out, unsigned long long count);
    // Raw bytes read into the caller's buffer, or (into null) read and dropped.
    void bytesInto(unsigned char* buffer, unsigned long long count);

private:
    CS_Channel* m_channel;
    _CoordContext* m_points;
    _CoordContext* m_sizes;
};
