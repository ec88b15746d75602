/*
 * Starts a child program with its standard input and output on pipes and talks to it in lines.
 * Output comes in through readMore, which adds each chunk both to m_pending, from which nextLine
 * cuts lines, and to m_all, which keeps everything for run. Waiting for the exit drains the output
 * first and then reaps the child. An m_pid of -1 means there is no child left to kill or reap.
 */
#include "tests/support/PeerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

PeerProcess::PeerProcess(std::vector<std::string> const& argv, Errors errors)
    : m_pid(-1), m_toChild(-1), m_fromChild(-1)
{
    int input[2];
    int output[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 actions below give it
    // copies without that flag. A stray write end in the child would keep it from seeing the end
    // of its own input.
    if (pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    if (pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("pipe2 failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (errors == MergeErrors)
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    // The spawn wants writable char pointers, so the arguments are copied; args points into words,
    // which must stay unchanged until the call.
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    int const spawned = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    // After the spawn the parent closes its copies of the child's ends; holding the output's write
    // end would hide the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_toChild = input[1];
    m_fromChild = output[0];
    // The destructor does not run when a constructor throws, so the pipes are closed here.
    if (spawned != 0) {
        m_pid = -1;
        ::close(m_toChild);
        ::close(m_fromChild);
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

PeerProcess::~PeerProcess()
{
    if (m_toChild >= 0)
        ::close(m_toChild);
    ::close(m_fromChild);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // Reaping the killed child keeps it from staying behind as a zombie.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

void PeerProcess::write(std::string const& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so the loop goes on from what was accepted.
        ssize_t const wrote = ::write(m_toChild, text.data() + done, text.size() - done);
        if (wrote <= 0)
            throw std::runtime_error("cannot write to the child");
        done += static_cast<size_t>(wrote);
    }
}

void PeerProcess::closeInput()
{
    if (m_toChild >= 0)
        ::close(m_toChild);
    m_toChild = -1;
}

bool PeerProcess::readMore(int ms)
{
    pollfd entry{m_fromChild, POLLIN, 0};
    // A time-out leaves m_outputEnded alone, while end of file or a read error sets it; wait()
    // uses this to tell a quiet child from a finished one.
    if (::poll(&entry, 1, ms) <= 0)
        return false;
    char chunk[4096];
    ssize_t const got = ::read(m_fromChild, chunk, sizeof chunk);
    if (got <= 0) {
        m_outputEnded = true;
        return false;
    }
    m_pending.append(chunk, static_cast<size_t>(got));
    m_all.append(chunk, static_cast<size_t>(got));
    return true;
}

bool PeerProcess::nextLine(std::string& line, int ms)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Pending lines are handed out before the clock is checked, so they come even with ms at
        // 0. From "ab\r\ncd" the caller gets "ab", and "cd" stays until its newline arrives.
        size_t const end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            m_pending.erase(0, end + 1);
            return true;
        }
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !readMore(static_cast<int>(left)))
            return false;
    }
}

bool PeerProcess::lineStartingWith(std::string const& prefix, std::string& rest, int ms)
{
    std::string line;
    // Lines that do not match are used up, and ms applies to each line anew, not to the whole
    // search.
    while (nextLine(line, ms)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            rest = line.substr(prefix.size());
            return true;
        }
    }
    return false;
}

int PeerProcess::wait(int ms)
{
    if (m_pid <= 0)
        return -1;
    // The child's output is drained until it ends, so that a talkative child cannot block on a
    // full pipe; a child whose output has ended is on its way out.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_outputEnded) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return -1;
        readMore(static_cast<int>(left));
    }
    int status = 0;
    if (::waitpid(m_pid, &status, 0) != m_pid)
        return -1;
    // Once reaped, the pid may be given to another process, so the destructor must not kill it.
    m_pid = -1;
    // Exit code 3 gives 3; death by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool PeerProcess::run(std::vector<std::string> const& argv, std::string* output)
{
    PeerProcess child(argv);
    // A child that reads its input to the end can finish only once it is closed.
    child.closeInput();
    int const status = child.wait(60000);
    if (output != nullptr)
        *output = child.m_all;
    // A time-out gives -1 and so counts as failure; the child's destructor then kills it.
    return status == 0;
}
