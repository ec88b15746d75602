#pragma once
// The client's copy of the host's stacking order: the managed window ids, topmost first. The
// object model adds and removes windows and applies the host's changes; after each change it
// calls syncStackOrder, which the presentation layer's manager overrides to restack its windows.
// Main thread only.

#include <cstdint>
#include <vector>

#include "jutl/ObjectMap.h"

class AbstractWindow;

using DCWindowMap = TObjectMap<unsigned long, AbstractWindow*>;

class ZManager {
public:
    ZManager() = default;
    virtual ~ZManager();
    ZManager(const ZManager&) = delete;
    ZManager& operator=(const ZManager&) = delete;

    // The windows map is the object model's, not owned; the list starts empty.
    virtual void init(unsigned int sessionId, DCWindowMap* windows);
    // Ids are kept as their low 32 bits. Every change keeps the list a list of the managed
    // windows, each once: an id that is already managed is not added again, and operations that
    // name an id which is not managed (or a window placed after itself) change nothing.
    // New windows go to the bottom.
    virtual void manageWindow(unsigned long id);
    virtual void unmanageWindow(unsigned long id);
    virtual void raiseWindow(unsigned long id);
    // Puts the window directly above the after window when it was above it, directly below it
    // when it was below.
    virtual void placeWindow(unsigned long id, unsigned long afterId);
    // With no more ids than windows: the named managed ids first, in the given order (unknown and
    // repeated ids skipped), then the windows not named, in their old order. More ids than
    // windows change nothing.
    virtual void setStackOrder(const unsigned long* ids, int count);
    virtual void syncStackOrder() {}

    unsigned int getCount() const { return static_cast<unsigned int>(m_order.size()); }
    const uint32_t* getOrder() const { return m_order.data(); }

protected:
    // The index of the id in the list, or -1.
    long find(uint32_t id) const;

    unsigned int m_sessionId = 0;
    std::vector<uint32_t> m_order;
    DCWindowMap* m_windows = nullptr;
};
