#include "tests/cs/support/ReportedSituations.h"

#include <cstdint>

#include "cs/CS_ThreadMonitor.h"
#include "cs/CS_ThreadMonitorPool.h"

namespace {

uint32_t item(unsigned char const* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Walks the items of a thread record in its byte-array form.
ReportedSituations::Report parse(unsigned char const* bytes, int length)
{
    ReportedSituations::Report report;
    int at = CS_ThreadMonitor::kHeaderSize;
    while (at + 4 <= length) {
        uint32_t kind = item(bytes + at);
        at += 4;
        if (kind == CS_ThreadMonitor::kSituationItem && at + 8 <= length) {
            report.ids.push_back(static_cast<int>(item(bytes + at)));
            at += 8;
        } else if ((kind == CS_ThreadMonitor::kSignedItem || kind == CS_ThreadMonitor::kUnsignedItem) && at + 4 <= length) {
            at += 4;
        } else if (kind == CS_ThreadMonitor::kTextItem && at + 4 <= length) {
            int count = static_cast<int>(item(bytes + at));
            at += 4;
            std::wstring text;
            for (int i = 0; i + 4 <= count && at + i + 4 <= length; i += 4) {
                wchar_t c = static_cast<wchar_t>(item(bytes + at + i));
                if (c == 0)
                    break;
                text.push_back(c);
            }
            report.texts.push_back(text);
            at += (count + 3) / 4 * 4;
        } else {
            break;
        }
    }
    return report;
}

}  // namespace

int ReportedSituations::respondToSituationImpl()
{
    CS_ThreadMonitorPool* pool = getThreadMonitorPool();
    CS_ThreadMonitor* monitor = pool != nullptr ? pool->getMonitor() : nullptr;
    unsigned char buffer[CS_ThreadMonitor::kByteArraySize];
    int length = sizeof buffer;
    if (monitor != nullptr && monitor->toByteArray(buffer, &length) == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(parse(buffer, length));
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
