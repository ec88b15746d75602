/*
 * Prepares the directory of the client log and writes a description of the system into the log.
 * The path comes from the home directory or a fallback base, and each level is either created or
 * accepted as it stands after a check. The description is the output of a child process, read
 * through a pipe.
 */
#include "cs/ClientLogFile_LINUX.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

constexpr size_t kSystemLineLimit = 511;

// Reads everything fd delivers.
std::string readAll(int fd)
{
    std::string out;
    char buffer[512];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            out.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return out;
    }
}

// The first line (with its newline, at most kSystemLineLimit characters) that "uname -a"
// prints, run from an argument vector; false when the command cannot be run.
bool unameLine(std::string& line)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; only the copy that the dup2 action puts
    // on standard output survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char name[] = "uname";
    char option[] = "-a";
    char* arguments[] = {name, option, nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, "uname", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        return false;
    }
    // The parent's own write end has to be closed by now, or the read would never see the end of
    // the data. Reading before waitpid keeps a child from blocking on a full pipe.
    const std::string output = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    const size_t end = output.find('\n');
    // With the newline at index 20, 21 characters are kept; without a newline the whole output
    // counts, up to the limit.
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
    if (!checkForAndCreateDirectory(base) || !checkForAndCreateDirectory(directory))
        return false;
    // The result is ignored: logging can start without this subdirectory.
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
    // lstat does not follow links, so a symbolic link in the directory's place is refused, as is a
    // directory of another user.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}
