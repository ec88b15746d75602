#pragma once
// Framework exception bound to the program monitor that receives its situation.

#include "cs/CS_RCPtr.h"
#include "cs/runtime/Exception.h"

// Only named here: the monitor's header pulls in the component model, and every file that
// throws includes this one.
class CS_ProgramMonitor;

class CS_Exception : public corvane::Exception {
public:
    // Code 0, carrying the given monitor.
    explicit CS_Exception(const CS_RCPtr<CS_ProgramMonitor*>& monitor);
    // A code without text; the code becomes the thread's last error (see corvane::Exception).
    explicit CS_Exception(int code, const CS_RCPtr<CS_ProgramMonitor*>* monitor = nullptr);
    // A code recorded with the format "%d" and the value.
    CS_Exception(int code, int value, const CS_RCPtr<CS_ProgramMonitor*>* monitor);
    // A code recorded with the format "%s" and the text.
    CS_Exception(int code, const wchar_t* text, const CS_RCPtr<CS_ProgramMonitor*>* monitor);
    // Defined where the monitor is complete: copying and destroying count its references.
    CS_Exception(const CS_Exception& other);
    CS_Exception& operator=(const CS_Exception& other);
    ~CS_Exception() override;

    // The monitor carried, else the default monitor (which is then kept); a counted copy.
    CS_RCPtr<CS_ProgramMonitor*> getProgramMonitor() const;

    // The monitor that takes this failure's trace entries: as getProgramMonitor(), or the given
    // monitor when it is not empty. Flags without the Error bit (0x2) first log a debug line
    // saying that every exception is recorded as an Error.
    CS_RCPtr<CS_ProgramMonitor*> record(int flags, long module) const;
    CS_RCPtr<CS_ProgramMonitor*> record(int flags, long module, const CS_RCPtr<CS_ProgramMonitor*>& monitor) const;

private:
    void noteSeverity(int flags) const;

    mutable CS_RCPtr<CS_ProgramMonitor*> m_monitor;
};
