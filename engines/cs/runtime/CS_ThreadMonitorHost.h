#pragma once
// What a thread monitor asks of the pool that holds it: whether the pool's masks let a situation
// be recorded, where the monitor's own failures are written, and the lock under which a record
// is rendered into the client log. The pool holds its monitors, so they see it through this
// interface only.

#include <cstdarg>

class CS_ThreadMonitorHost {
public:
    virtual ~CS_ThreadMonitorHost() = default;

    // Whether the response mask enables a situation of these flags, and the module mask its
    // module.
    virtual bool isResponseEnabled(unsigned int flags) const = 0;
    virtual bool isModuleEnabled(long module) const = 0;

    // Writes a diagnostic line with the code and the formatted text into the client log, when
    // the masks enable flags and module.
    virtual void outputDebugMessage(unsigned int flags, long module, int code, const wchar_t* format,
                                    va_list args) = 0;
    void debugMessage(unsigned int flags, long module, int code, const wchar_t* format, ...);

    // The host's lock (recursive); enterCrit is true when the lock was taken.
    virtual bool enterCrit() = 0;
    virtual void leaveCrit() = 0;
    class Lock {
    public:
        explicit Lock(CS_ThreadMonitorHost& host) : m_host(host), m_locked(host.enterCrit()) {}
        ~Lock()
        {
            if (m_locked)
                m_host.leaveCrit();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        bool isLocked() const { return m_locked; }

    private:
        CS_ThreadMonitorHost& m_host;
        bool m_locked;
    };
};
