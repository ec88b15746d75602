/*
 * Creates a log file, writes a header and time-stamped entries to it, and later moves it to a name
 * that carries user, host and number. initialize() works in a fixed order: time, name, directory,
 * exclusive creation, header. Entries go through write(), which flushes them, and refresh
 * m_currentTime, from which stampSuffix() also takes its stamp. m_fullPath stays the path of
 * creation, while m_currentPath follows the file being written. The directory, the system lines
 * and the thread column come from the derived class.
 */
#include "cs/runtime/ClientLogFile.h"

#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/UTL_Exception.h"
#include "jutl/UTL_String.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatted(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int count = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf() returns the length of the full text, so longer text is cut to the 255 characters
    // that the buffer holds; a negative result gives an empty string.
    return count < 0 ? std::string() : std::string(buffer, std::min(static_cast<size_t>(count), sizeof buffer - 1));
}

} // namespace

ClientLogFile::ClientLogFile(ClientLogSettings settings) : m_settings(std::move(settings)), m_processId(getpid()) {}

ClientLogFile::~ClientLogFile()
{
    // Only closes: the closing entry needs getThreadID(), which is pure virtual here, so the
    // derived destructor has to call close() while its part of the object still exists.
    if (m_file != nullptr)
        std::fclose(m_file);
}

bool ClientLogFile::takeTime()
{
    const std::time_t now = m_settings.clock();
    return localtime_r(&now, &m_currentTime) != nullptr;
}

int ClientLogFile::initialize()
{
    if (!takeTime())
        return corvane::msg::LogTimeFailed;
    const std::tm& t = m_currentTime;
    m_fileName = std::string(kProductName)
                 + formatted("__%02d-%02d-%02d_%02d-%02d-%02d__%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                             t.tm_hour, t.tm_min, t.tm_sec, m_processId)
                 + ".log";
    // Has to come before the full path is built, because initPath() sets m_directory.
    if (!initPath())
        return corvane::msg::LogPathFailed;
    if (m_directory.empty())
        return corvane::msg::LogFullPathFailed;
    m_fullPath = m_directory + "/" + m_fileName;
    if (!openFile(m_fullPath, true))
        return corvane::msg::LogOpenFailed;
    m_currentPath = m_fullPath;
    return writeHeader() ? 0 : corvane::msg::LogHeaderFailed;
}

bool ClientLogFile::openFile(const std::string& path, bool create)
{
    // Created exclusively, or reopened for appending, never through a link: the log holds what
    // the host and the user read, and lives in a directory only this user can write.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT | (create ? O_EXCL : O_APPEND);
    // With O_APPEND in place of O_EXCL a missing file is made anew, which renameFile() relies on
    // when there was nothing to move.
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0)
        return false;
    m_file = fdopen(fd, create ? "w" : "a");
    if (m_file == nullptr) {
        ::close(fd);
        return false;
    }
    return true;
}

bool ClientLogFile::write(const std::string& text)
{
    if (m_file == nullptr)
        return false;
    if (std::fputs(text.c_str(), m_file) < 0)
        return false;
    return std::fflush(m_file) == 0;
}

bool ClientLogFile::writeHeader()
{
    char localTime[64];
    if (asctime_r(&m_currentTime, localTime) == nullptr)
        return false;
    // asctime_r() ends its text with a newline, so the one added here leaves a blank line.
    return write(formatted("Opened log for %s process ID %d\n", kProductName, m_processId))
           && write(std::string("Local date and time: ") + localTime + "\n") && logSystemInfo()
           && write("Local Time\tThread\t\tMessage\n");
}

bool ClientLogFile::logMessage(const wchar_t* text)
{
    if (text == nullptr || m_file == nullptr)
        return false;
    std::string narrow;
    try {
        narrow = UTL_String(text).c_str();
    } catch (const UTL_Exception&) {
        return false;
    }
    if (!takeTime())
        return false;
    const std::tm& t = m_currentTime;
    return write(formatted("%02d:%02d:%02d\t%d\t\t", t.tm_hour, t.tm_min, t.tm_sec, getThreadID()) + narrow);
}

bool ClientLogFile::logMessage(const char* text)
{
    if (text == nullptr)
        return false;
    try {
        const UTL_String wide(UTL_String(text).w_str());
        return logMessage(wide.w_str());
    } catch (const UTL_Exception&) {
        return false;
    }
}

std::string ClientLogFile::stampSuffix(unsigned int number) const
{
    const std::tm& t = m_currentTime;
    return formatted("_%u__%02d-%02d-%02d_%02d-%02d-%02d", number, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec);
}

int ClientLogFile::renameFile(const UTL_String* user, const UTL_String* host, unsigned int number)
{
    // A log that never opened has no directory to rename within.
    if (m_currentPath.empty())
        return corvane::msg::LogReopenFailed;
    std::string name = std::string(kProductName) + "_";
    try {
        if (user != nullptr && user->length() > 0)
            name += std::string(user->c_str()) + "_";
        if (host != nullptr && host->length() > 0)
            name += host->c_str();
    } catch (const UTL_Exception&) {
        return corvane::msg::LogReopenFailed;
    }
    // The stamp is the time last taken, before the logMessage() call below refreshes it. User ann,
    // host h1 and number 3 give product_ann_h1_3__stamp.log, the form by which the manager
    // recognises a host's logs.
    name += stampSuffix(number) + ".log";
    const std::string path = m_directory + "/" + name;

    logMessage(("Renaming log file to " + name + "\n").c_str());
    if (m_file != nullptr) {
        std::fclose(m_file);
        // Cleared because openFile() leaves m_file untouched when open() fails, and a closed
        // stream would then be written to.
        m_file = nullptr;
    }
    // Always from the path the log was opened under: after the first rename nothing is there, so
    // a later rename starts a new file under the newer name and the earlier file keeps its entries.
    std::rename(m_fullPath.c_str(), path.c_str());
    if (!openFile(path, false)) {
        openFile(m_currentPath, false);
        return corvane::msg::LogReopenFailed;
    }
    // Changed only once the new file is open, so after a failure getCurrentName() still gives the
    // earlier name.
    m_currentPath = path;
    m_permanentName = name;
    return 0;
}

std::string ClientLogFile::getCurrentName() const
{
    return isRenamed() ? m_permanentName : m_fileName;
}

void ClientLogFile::close()
{
    if (m_file == nullptr)
        return;
    logMessage(L"Closing client log file.");
    std::fclose(m_file);
    m_file = nullptr;
}
