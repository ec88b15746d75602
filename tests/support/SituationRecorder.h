#pragma once
// A program monitor for tests: it keeps every situation that any thread responds to (id, module
// and arguments), response by response, instead of writing it to the client log. Installed as
// the default monitor, or set as a component's own.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cs/component/CS_ProgramMonitor.h"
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
        SituationRecorder& recorder() const { return *m_recorder; }

    private:
        CS_RCPtr<SituationRecorder*> m_recorder;
    };

    // The situations responded to so far, in order, and those whose id is given.
    std::vector<RecordedSituation> taken();
    std::vector<RecordedSituation> withId(int id);
    // The text arguments of every situation so far, in order, joined into one list.
    std::vector<std::wstring> texts();
    bool hasText(std::wstring const& fragment);
    // The responses so far (one per thread record responded to, situations or none), and how many
    // of them hold a text argument that contains the fragment.
    size_t responses();
    int responsesWithText(std::wstring const& fragment);
    void clear();
    // Each waits (bounded) until a situation with the id, or a text that contains the fragment,
    // has been responded to on any thread.
    bool waitFor(int id, unsigned int ms);
    bool waitForText(std::wstring const& fragment, unsigned int ms);

protected:
    int respondToSituationImpl() override;

private:
    using Response = std::vector<RecordedSituation>;

    bool waitUntil(std::function<bool()> const& arrived, unsigned int ms);

    std::mutex m_lock;
    std::vector<Response> m_responses;
    Signal m_arrived;
};
