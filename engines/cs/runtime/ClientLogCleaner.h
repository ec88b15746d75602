#pragma once
// Thread that deletes filed-away client logs older than an age limit, once per process start.

#include "cs/runtime/CS_Thread.h"

#include <ctime>
#include <functional>
#include <string>

class ClientLogCleaner : public CS_Thread {
public:
    // The directory of filed-away logs and the age limit in days; clock gives the current time.
    ClientLogCleaner(const std::string& directory, unsigned int ageLimitDays,
                     std::function<std::time_t()> clock = [] { return std::time(nullptr); });
    // Ends the scan (between two entries) and waits for the thread, which reads this object.
    ~ClientLogCleaner() override;

    // True when the time lies more than the age limit in days (fractional) before now.
    bool isFileExpired(std::time_t time) const;

protected:
    void run() override { cleanLogs_LINUX(); }

private:
    // Deletes every entry whose name contains ".log" and whose last change is expired.
    void cleanLogs_LINUX();

    std::string m_directory;
    unsigned int m_ageLimitDays;
    std::function<std::time_t()> m_clock;
};
