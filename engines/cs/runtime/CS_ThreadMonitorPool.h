#pragma once
// Hands each thread its own CS_ThreadMonitor and decides, by severity and module masks, which
// situations are recorded and written.

#include "cs/runtime/CS_ThreadMonitor.h"
#include "cs/runtime/CS_ThreadMonitorHost.h"
#include "jutl/Mutex.h"

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <memory>
#include <vector>

class CS_ThreadMonitorPool : public CS_ThreadMonitorHost {
public:
    CS_ThreadMonitorPool();
    ~CS_ThreadMonitorPool() override;
    CS_ThreadMonitorPool(const CS_ThreadMonitorPool&) = delete;
    CS_ThreadMonitorPool& operator=(const CS_ThreadMonitorPool&) = delete;

    // Room for 10 monitors and the two masks; 0, or 1 when the pool cannot be set up.
    int initialize(unsigned int responseMask, long moduleMask);

    // The calling thread's monitor: its own, else a free one, else a new one (the pool grows by
    // 10). The ghost monitor when the pool cannot give one. Never null.
    CS_ThreadMonitor* getMonitor();
    // Frees the calling thread's monitor for a later thread; it keeps its last error.
    void onThreadDetach();
    void release() { onThreadDetach(); }

    // The pool lock (recursive); enterCrit is true when the lock was taken.
    bool enterCrit() override;
    void leaveCrit() override;

    // Flags with bit 0x100 need that bit in the response mask and pass on it alone; otherwise
    // (response mask AND flags) != 0. A module passes when (module AND mask AND 0x7FFFFFFF) != 0.
    bool isResponseEnabled(unsigned int flags) const override;
    bool isModuleEnabled(long module) const override;
    unsigned int getResponseMask() const { return m_responseMask.load(); }
    void setResponseMask(unsigned int mask) { m_responseMask.store(mask); }
    long getModuleMask() const { return m_moduleMask.load(); }
    void setModuleMask(long mask) { m_moduleMask.store(mask); }

    // Writes "Error: <code> " and the formatted text as one line into the client log, when the
    // masks enable flags and module and the line fits 1022 characters.
    void outputDebugMessage(unsigned int flags, long module, int code, const wchar_t* format,
                            va_list args) override;

    int getCapacity() const;

private:
    static constexpr int kGrowth = 10;

    CS_ThreadMonitor* findOrAssign(pthread_t thread);

    std::vector<std::unique_ptr<CS_ThreadMonitor>> m_monitors; // used part first, in order
    int m_capacity = 0;
    CS_GhostMonitor m_ghost;
    std::atomic<unsigned int> m_responseMask{11};
    std::atomic<long> m_moduleMask{0xFFFFFFFF};
    Mutex m_lock;
    bool m_initialized = false;
};
