#pragma once
// A program monitor for tests: installed as the default monitor, it keeps every situation that
// any thread responds to (id, module and arguments) instead of writing it to the client log.

#include <mutex>
#include <string>
#include <vector>

#include "cs/CS_ProgramMonitor.h"
#include "jutl/Signal.h"
#include "tests/support/ThreadRecord.h"

class SituationRecorder : public CS_ProgramMonitor {
public:
    // Makes a recorder the default monitor for the holder's lifetime.
    class Installed {
    public:
        Installed();
        ~Installed();
        Installed(Installed const&) = delete;
        Installed& operator=(Installed const&) = delete;
        SituationRecorder* operator->() const { return m_recorder; }

    private:
        CS_RCPtr<SituationRecorder*> m_recorder;
    };

    std::vector<RecordedSituation> taken();
    // The situations responded to so far whose id is given, in order.
    std::vector<RecordedSituation> withId(int id);
    // The text arguments of every situation so far, in order, joined into one list.
    std::vector<std::wstring> texts();
    bool hasText(std::wstring const& fragment);
    void clear();
    // Waits (bounded) until a situation with this id has been responded to on any thread.
    bool waitFor(int id, unsigned int ms);

protected:
    int respondToSituationImpl() override;

private:
    std::mutex m_lock;
    std::vector<RecordedSituation> m_situations;
    Signal m_arrived;
};
