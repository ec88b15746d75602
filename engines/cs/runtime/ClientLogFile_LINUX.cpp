/*
 * Supplies what the base log file leaves open: a private directory tree, made level by level, and
 * a system line read from a child process.
 */
#include "cs/runtime/ClientLogFile_LINUX.h"

#include "platform/process/ChildProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr size_t kSystemLineLimit = 511;

// The first line (with its newline, at most kSystemLineLimit characters) that "uname -a"
// prints; false when the command cannot be run.
bool unameLine(std::string& line)
{
    ChildProcess uname;
    if (!uname.start({"uname", "-a"}, ChildProcess::PipeOutput | ChildProcess::NullOthers))
        return false;
    const std::string output = uname.readOutput();
    if (ChildProcess::exitCode(uname.wait()) != 0)
        return false;
    const size_t end = output.find('\n');
    // The newline is kept: when it stands at position 2, three characters are taken. Without one
    // the whole output counts, up to the limit.
    line = output.substr(0, std::min(end == std::string::npos ? output.size() : end + 1, kSystemLineLimit));
    return true;
}

} // namespace

ClientLogFile_LINUX::~ClientLogFile_LINUX()
{
    close();
}

bool ClientLogFile_LINUX::initPath()
{
    const std::string home = settings().homeDirectory();
    const std::string base = home.empty() ? settings().fallbackBase : home + "/." + kProductName;
    const std::string directory = base + "/Logs";
    // mkdir() makes one level at a time, so the base has to exist before Logs.
    if (!checkForAndCreateDirectory(base) || !checkForAndCreateDirectory(directory))
        return false;
    // The result is not looked at: logging works without Old, and only filing away fails later.
    checkForAndCreateDirectory(directory + "/Old");
    setDirectory(directory);
    return true;
}

bool ClientLogFile_LINUX::logSystemInfo()
{
    std::string line;
    if (!unameLine(line))
        line.clear();
    return write("System Information\n" + line + "\n");
}

bool ClientLogFile_LINUX::checkForAndCreateDirectory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat status {};
    // lstat() reports a link as a link, so even a link to a directory fails S_ISDIR.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}
