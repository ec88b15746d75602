#pragma once
// A program monitor that keeps, from every thread, what each response reports: the ids of the
// situations in the thread's record and the texts of their arguments, in order.

#include <mutex>
#include <string>
#include <vector>

#include "cs/CS_ProgramMonitor.h"

class ReportedSituations : public CS_ProgramMonitor {
public:
    struct Report {
        std::vector<int> ids;
        std::vector<std::wstring> texts;
    };

    std::vector<Report> reports();
    // Whether any report so far holds the situation, or a text that contains part.
    bool reportedId(int id);
    bool reportedText(std::wstring const& part);
    void clear();

protected:
    int respondToSituationImpl() override;

private:
    std::mutex m_mutex;
    std::vector<Report> m_reports;
};

// Makes a fresh ReportedSituations the default monitor for one scope.
class ReportScope {
public:
    ReportScope();
    ~ReportScope();
    ReportScope(ReportScope const&) = delete;
    ReportScope& operator=(ReportScope const&) = delete;

    CS_RCPtr<ReportedSituations*> monitor;
};
