/*
 * Sets up the session's desktop pixels: it checks the size, replaces or drops the buffer, records
 * the new size and then reports the whole area to the session, if one is found.
 */
#include "dc/RIP/gfxBackingStoreRIP.h"

#include <algorithm>
#include <new>

#include "dc/RIP/RIPSession.h"

bool gfxBackingStoreRIP::createBackingStore(unsigned long width, unsigned long height, unsigned int sessionId,
                                            bool allocate)
{
    if (!SizeFits(width, height))
        return false;
    const size_t count = width * height;
    if (allocate) {
        // The new buffer is obtained before m_pixels is touched, so a failed allocation leaves the
        // old image and its recorded size matching.
        std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[count]);
        if (!pixels)
            return false;
        std::fill_n(pixels.get(), count, 0xFFFFFFFFu);
        m_pixels = std::move(pixels);
    } else if (width != m_width || height != m_height) {
        m_pixels.reset();
    }
    m_width = static_cast<unsigned int>(width);
    m_height = static_cast<unsigned int>(height);
    m_sessionId = sessionId;
    if (IRIPSession* session = FindRIPSession(sessionId)) {
        const DCRect all{0, 0, static_cast<long>(width), static_cast<long>(height)};
        session->AddInvalidRect(&all);
    }
    return true;
}
