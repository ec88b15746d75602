#pragma once
// The calling thread's situation record as the test monitors read it when they are asked to
// respond: its byte-array form, and that form split into its situations.

#include <string>
#include <vector>

struct RecordedSituation {
    int id = 0;
    unsigned int module = 0;
    std::vector<long long> numbers;    // 'd' and 'u' arguments in order
    std::vector<std::wstring> texts;   // 's' arguments in order
};

// The calling thread's record in its byte-array form into record; CS_MonitorStatus::OK, else
// the status that kept it (NoPool without a thread monitor pool) and record empty.
int callingThreadRecord(std::vector<unsigned char>& record);

// The situations of a record in its byte-array form, each with its arguments in order. Reading
// stops at the first item that does not fit.
std::vector<RecordedSituation> situationsOf(std::vector<unsigned char> const& record);
