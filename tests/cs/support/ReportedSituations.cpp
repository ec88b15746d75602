/*
 * Turns each monitor response into a stored report: the calling thread's record is split into
 * situations, whose ids and texts are collected. The list of reports is shared between threads
 * under one mutex, and searches run on a copy of it.
 */
#include "tests/cs/support/ReportedSituations.h"

#include "cs/CS_ThreadMonitor.h"
#include "tests/support/ThreadRecord.h"

int ReportedSituations::respondToSituationImpl()
{
    std::vector<unsigned char> record;
    // If the record cannot be obtained, no report is added, and the response is 0 either way.
    if (callingThreadRecord(record) == CS_MonitorStatus::OK) {
        Report report;
        for (RecordedSituation const& situation : situationsOf(record)) {
            report.ids.push_back(situation.id);
            // The texts of all situations run on in one list, so positions do not match ids:
            // situations with 2 and 1 texts give 2 ids and 3 texts.
            report.texts.insert(report.texts.end(), situation.texts.begin(), situation.texts.end());
        }
        // Locked only once the report is complete, so other threads do not wait while a record is
        // parsed.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(report);
    }
    return 0;
}

std::vector<ReportedSituations::Report> ReportedSituations::reports()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
}

bool ReportedSituations::reportedId(int id)
{
    for (Report const& report : reports())
        for (int reported : report.ids)
            if (reported == id)
                return true;
    return false;
}

bool ReportedSituations::reportedText(std::wstring const& part)
{
    for (Report const& report : reports())
        for (std::wstring const& text : report.texts)
            if (text.find(part) != std::wstring::npos)
                return true;
    return false;
}

void ReportedSituations::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.clear();
}

ReportScope::ReportScope() : monitor(new ReportedSituations())
{
    CS_ProgramMonitor::setDefaultMonitor(CS_RCPtr<CS_ProgramMonitor*>(monitor));
}

ReportScope::~ReportScope()
{
    CS_ProgramMonitor::resetDefaultMonitor();
}
