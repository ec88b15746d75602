/*
 * Scans a directory once on its own thread and unlinks expired log entries, checking before each
 * entry whether it has been asked to stop.
 */
#include "cs/runtime/ClientLogCleaner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kSecondsPerDay = 86400.0;

} // namespace

ClientLogCleaner::ClientLogCleaner(const std::string& directory, unsigned int ageLimitDays,
                                   std::function<std::time_t()> clock)
    : m_directory(directory), m_ageLimitDays(ageLimitDays), m_clock(std::move(clock))
{
}

ClientLogCleaner::~ClientLogCleaner()
{
    terminate();
    wait();
}

bool ClientLogCleaner::isFileExpired(std::time_t time) const
{
    // With a limit of 7, a file exactly 7 days old stays and one a second older goes; a time in
    // the future gives a negative age and stays.
    return static_cast<double>(m_clock() - time) / kSecondsPerDay > static_cast<double>(m_ageLimitDays);
}

void ClientLogCleaner::cleanLogs_LINUX()
{
    DIR* directory = opendir(m_directory.c_str());
    if (directory == nullptr)
        return;
    while (!shouldTerminate()) {
        const dirent* entry = readdir(directory);
        if (entry == nullptr)
            break;
        const std::string name = entry->d_name;
        if (name.find(".log") == std::string::npos)
            continue;
        const std::string path = m_directory + "/" + name;
        struct stat status {};
        // lstat() and unlink() both act on a link itself, so its target is neither judged nor
        // removed.
        if (::lstat(path.c_str(), &status) == 0 && isFileExpired(status.st_mtime))
            ::unlink(path.c_str());
    }
    closedir(directory);
}
