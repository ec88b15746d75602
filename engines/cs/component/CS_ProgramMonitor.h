#pragma once
// Records and responds to the situations (errors and notable events) of the calling thread, and
// holds the process-wide default monitor and the thread monitor pool.

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Component.h"

#include <cstdarg>

class CS_ThreadMonitorPool;

class CS_ProgramMonitor : public CS_Component {
public:
    // Creates the ghost monitor (the default until another is set) and the thread monitor pool
    // with the enabled-response flags and the enabled-modules mask. True, also when they exist.
    static bool init(unsigned int responseFlags, long modules);
    // Empties the ghost and default monitors and deletes the pool.
    static void shutdown();
    // The default monitor when one is set, else the ghost monitor (empty before init).
    static CS_RCPtr<CS_ProgramMonitor*> getDefaultMonitor();
    // Makes the monitor the default monitor and the default logger; returns the default monitor.
    static CS_RCPtr<CS_ProgramMonitor*> setDefaultMonitor(const CS_RCPtr<CS_ProgramMonitor*>& monitor);
    // The ghost monitor becomes the default monitor and the default logger again.
    static void resetDefaultMonitor();
    // Sets the pool's enabled-response flags; false without a pool.
    static bool setEnabledFlags(unsigned int flags);
    // A diagnostic line in the client log through the pool, subject to the pool's masks.
    static void outputDebugMessage(unsigned int flags, long module, int status, const wchar_t* format, ...);
    // The pool, or null outside init and shutdown.
    static CS_ThreadMonitorPool* getThreadMonitorPool();

    // The calling thread's last error and last situation id (0 without a pool).
    virtual unsigned int getLastError();
    virtual unsigned int getLastSituationId();
    virtual void setLastError(unsigned int code);

    // Records a situation with its arguments on the calling thread's record (see
    // CS_ThreadMonitor::recordSituation). A failure is written as a debug message, never thrown.
    // Each returns this monitor, so calls chain.
    virtual CS_RCPtr<CS_ProgramMonitor*> recordSituation(unsigned int flags, long module, int id,
                                                         const wchar_t* format, ...);
    virtual CS_RCPtr<CS_ProgramMonitor*> recordSituationWithArgs(unsigned int flags, long module, int id,
                                                                 const wchar_t* format, va_list args);
    // Formats the text (at most 1023 characters) and records it as situation LoggedText with "%s".
    virtual CS_RCPtr<CS_ProgramMonitor*> recordSituation(unsigned int flags, long module, const wchar_t* format, ...);

    // Appends an argument to the calling thread's current situation.
    virtual CS_RCPtr<CS_ProgramMonitor*> recordArgument(unsigned int flags, long module, int value);
    virtual CS_RCPtr<CS_ProgramMonitor*> recordArgument(unsigned int flags, long module, unsigned int value);
    virtual CS_RCPtr<CS_ProgramMonitor*> recordArgument(unsigned int flags, long module, const wchar_t* text);

    // Records the situation and responds to it; the record is reset unless flags has bit 31.
    virtual CS_RCPtr<CS_ProgramMonitor*> respondToSituation(unsigned int flags, long module, int id,
                                                            const wchar_t* format, ...);
    // When the calling thread's record holds anything, responds to it; then resets when asked.
    virtual CS_RCPtr<CS_ProgramMonitor*> respondToSituation(bool reset);

    // Releases the calling thread's record in the pool.
    virtual void reset();
    virtual bool isResponseEnabled(int flags, long module);

    // This monitor keeps no resources, session name or process information: false, true, true.
    virtual bool loadResourceModule(wchar_t* module);
    virtual bool setSessionName(const wchar_t* name);
    virtual bool setProcessInfo(int processId, const wchar_t* processName);
    // 0: nothing is reported here.
    virtual int reportSituation(int situation, void* data, ...);

protected:
    // Renders the calling thread's record into the client log; the status of the rendering.
    virtual int respondToSituationImpl();
    // The flags of the debug messages through which this monitor reports its own failures.
    virtual unsigned int ownFailureFlags() const;

private:
    int record(unsigned int flags, long module, int id, const wchar_t* format, va_list args);
    // Writes the debug message for a non-zero status of the thread monitor.
    template <typename T>
    CS_RCPtr<CS_ProgramMonitor*> noteArgument(int status, const wchar_t* format, T value);
};

// Responds on the default monitor with one string argument; true when there is a default monitor.
bool ProxyRespondToSituation(unsigned int flags, long module, int situation, const wchar_t* format,
                             const wchar_t* argument);
