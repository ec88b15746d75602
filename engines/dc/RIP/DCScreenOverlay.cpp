/*
 * Holds one process-wide overlay pointer, not owned here, which threads can swap and read without
 * a lock.
 */
#include "dc/RIP/DCScreenOverlay.h"

#include <atomic>

namespace {

std::atomic<IDCScreenOverlay*> installed{nullptr};

} // namespace

IDCScreenOverlay* SetDCScreenOverlay(IDCScreenOverlay* overlay)
{
    return installed.exchange(overlay, std::memory_order_acq_rel);
}

IDCScreenOverlay* DCScreenOverlay() { return installed.load(std::memory_order_acquire); }
