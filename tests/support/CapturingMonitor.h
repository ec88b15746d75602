#pragma once
// A program monitor that keeps a copy of every thread record it is asked to respond to, so that
// tests can see what was reported and on which thread.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cs/CS_ProgramMonitor.h"

class CapturingMonitor : public CS_ProgramMonitor {
public:
    // Whether any record responded to so far holds the text.
    bool reported(std::wstring const& text);
    int reportCount(std::wstring const& text);
    size_t reports();
    // Waits up to ms for a record that holds the text.
    bool waitFor(std::wstring const& text, int ms);

protected:
    int respondToSituationImpl() override;

private:
    int countLocked(std::wstring const& text);

    std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<std::vector<unsigned char>> m_records;
};

// Whether a thread record holds the text as its wide characters with their terminator.
bool recordHoldsText(std::vector<unsigned char> const& record, std::wstring const& text);
