/*
 * Runs a program through posix_spawnp, with optional pipes to its standard input and output, and
 * reaps it with waitpid. start stores the pid and this side's pipe ends, which the other methods
 * use until wait clears the pid. Output larger than the pipe holds must be read before wait, or
 * the child blocks on writing and wait does not return.
 */
#include "platform/process/ChildProcess.h"

#include "platform/process/Descriptors.h"
#include "platform/process/PipeSignalBlock.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Setting -1 keeps a second call from closing a number that may by then belong to another file.
void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    // A child still writing to our output must not block its own end.
    closeQuietly(m_output);
    wait();
}

bool ChildProcess::start(std::vector<std::string> const& arguments, int pipes, int inputFd)
{
    if (running() || arguments.empty() || arguments[0].empty()) {
        errno = EINVAL;
        return false;
    }
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Close-on-exec leaves the child only the copies made by dup2; with the write end of its own
    // input open it would never see end of file.
    if (((pipes & PipeInput) != 0 && pipe2(input, O_CLOEXEC) != 0) ||
        ((pipes & PipeOutput) != 0 && pipe2(output, O_CLOEXEC) != 0)) {
        int error = errno;
        for (int fd : {input[0], input[1], output[0], output[1]})
            if (fd >= 0)
                ::close(fd);
        errno = error;
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A requested input pipe takes precedence over inputFd.
    if (input[0] >= 0)
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    else if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    if (output[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if ((pipes & NullOthers) != 0) {
        if (input[0] < 0 && inputFd < 0)
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The child starts with an empty signal mask and SIGPIPE at its default, whatever this
    // thread blocks or ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t pipeDefault;
    sigemptyset(&pipeDefault);
    sigaddset(&pipeDefault, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeDefault);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawnp returns its error instead of setting errno, so it is copied there below.
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here in either case: while this process held output[1], reading
    // the output would never reach its end.
    for (int* fd : {&input[0], &output[1]})
        closeQuietly(*fd);
    if (error != 0) {
        closeQuietly(input[1]);
        closeQuietly(output[0]);
        errno = error;
        return false;
    }
    m_pid = pid;
    m_input = input[1];
    m_output = output[0];
    return true;
}

bool ChildProcess::write(void const* data, size_t n)
{
    if (m_input < 0)
        return false;
    PipeSignalBlock block;
    return writeAll(m_input, data, n);
}

void ChildProcess::closeInput()
{
    closeQuietly(m_input);
}

void ChildProcess::terminate()
{
    // After wait the pid is -1, and kill with -1 would signal every process this one may signal.
    if (m_pid > 0)
        kill(m_pid, SIGTERM);
}

std::string ChildProcess::readOutput()
{
    return m_output >= 0 ? readAll(m_output) : std::string();
}

int ChildProcess::wait()
{
    // Closed before waiting, because a child that reads its input to the end would otherwise never
    // finish.
    closeInput();
    if (m_pid <= 0)
        return -1;
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    m_pid = -1;
    return status;
}

int ChildProcess::exitCode(int status)
{
    // On Linux, exit code 3 arrives as status 768 and gives 3; death by SIGTERM arrives as 15 and
    // gives -1, as does the -1 of a failed wait.
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
