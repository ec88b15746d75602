#pragma once
// The client's program monitor component, paired with the host's monitor: sends the calling
// thread's situations to the host (request 200) and the process's id and name (request 201).

#include <vector>

#include "cs/component/CS_InstantiatorOf.h"
#include "cs/component/CS_ProgramMonitor.h"

class CS_ProgramMonitor_c : public CS_ProgramMonitor {
public:
    static wchar_t const* const m_className;
    static wchar_t const* const m_peerClassName;
    // How long the host may take to answer request 201.
    static constexpr int ProcessInfoReplyWait = 60000;

    // Sends request 201 and keeps the enabled-response flags and modules mask of the reply in
    // the thread monitor pool. False after a failure (no reply within ProcessInfoReplyWait, or
    // none because the connection ended), which is written as a debug message.
    bool setProcessInfo(int processId, const wchar_t* processName) override;

protected:
    // Sends the calling thread's record to the host; renders it locally when that fails. While
    // the thread is in the middle of writing another request on the same channel, the report
    // follows once that request is done.
    int respondToSituationImpl() override;
    unsigned int ownFailureFlags() const override;

private:
    typedef std::vector<unsigned char> Record;

    // The report itself; its status, with a failure also written to the client log.
    int deliver(Record const& record);
    void deliverDeferred(Record const& record);
};

// Instantiator of the client's monitor components (version 4.0.0.0).
class CS_ProgramMonitor_cClass : public CS_InstantiatorOf<CS_ProgramMonitor_c> {
public:
    CS_ProgramMonitor_cClass() : CS_InstantiatorOf(CS_Version(4, 0, 0, 0)) {}
};
